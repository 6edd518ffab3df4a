// Commands of the application's own records: the data folder and the application log.
#pragma once

#include "dispatch/command_registry.hpp"

namespace calderix {

// data_folder_path, reveal_data_folder, log_client_event.
void register_app_commands(CommandRegistry& registry);

Json data_folder_path(CommandContext& ctx);
Json reveal_data_folder(CommandContext& ctx);
Json log_client_event(CommandContext& ctx);

}  // namespace calderix
