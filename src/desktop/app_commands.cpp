/*
 * Answers commands about the application's data folder and its log, registered by name as
 * synchronous handlers. Each handler returns Json, and a refusal leaves as UserError.
 */
#include "desktop/app_commands.hpp"

#include "core/files/app_log.hpp"

namespace calderix {

Json data_folder_path(CommandContext&) { return app_data_dir().string(); }

Json reveal_data_folder(CommandContext& ctx) {
  const std::string folder = app_data_dir().string();
  // A true result from open_url counts as failure.
  if (ctx.shell().open_url(folder)) throw UserError("Could not open the data folder.");
  return folder;
}

Json log_client_event(CommandContext& ctx) {
  const auto level = ctx.arg<std::string>("level");
  const auto message = ctx.arg<std::string>("message");
  if (level == "error") {
    write_app_log(AppLogLevel::Error, "ui", message);
  } else if (level == "warn") {
    write_app_log(AppLogLevel::Warn, "ui", message);
  } else {
    // Any other level is refused before anything is written to the log.
    throw UserError("Only warn and error are logged.");
  }
  return nullptr;
}

void register_app_commands(CommandRegistry& registry) {
  registry.register_sync("data_folder_path", data_folder_path);
  registry.register_sync("reveal_data_folder", reveal_data_folder);
  registry.register_sync("log_client_event", log_client_event);
}

}  // namespace calderix
