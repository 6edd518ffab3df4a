// The four activity-log commands of the pages.
#pragma once

#include "dispatch/command_registry.hpp"

namespace calderix {

// log_activity_entry, query_activity_log, export_activity_log, clear_activity_log.
void register_activity_commands(CommandRegistry& registry);

}  // namespace calderix
