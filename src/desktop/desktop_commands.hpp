// Commands of the program's place on the desktop: the login item, the application icon and
// the problem report.
#pragma once

namespace calderix {

class CommandRegistry;

// login_item_status, set_login_item, set_app_icon, report_problem.
void register_desktop_commands(CommandRegistry& registry);

}  // namespace calderix
