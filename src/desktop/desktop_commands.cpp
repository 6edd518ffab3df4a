#include "desktop/desktop_commands.hpp"

#include "desktop/app_icon.hpp"
#include "dispatch/command_registry.hpp"
#include "core/files/data_folders.hpp"
#include "desktop/login_item.hpp"
#include "desktop/problem_report.hpp"

namespace calderix {

void register_desktop_commands(CommandRegistry& registry) {
  registry.register_sync("login_item_status", [](CommandContext&) {
    return login_item_status(default_login_item_settings(std::string(kBundleId)));
  });
  registry.register_sync("set_login_item", [](CommandContext& ctx) {
    auto enabled = ctx.arg<bool>("enabled");
    return set_login_item(default_login_item_settings(std::string(kBundleId)), enabled);
  });
  registry.register_sync("set_app_icon", [](CommandContext& ctx) {
    auto variant = ctx.arg<std::string>("variant");
    return set_app_icon(ctx.shell(), variant);
  });
  registry.register_sync("report_problem",
                         [](CommandContext&) { return report_problem(default_problem_report_settings()); });
}

}  // namespace calderix
