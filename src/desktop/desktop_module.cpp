// The desktop folder's one entry: its states and commands, installed at start by src/app/modules.cpp.
#include "desktop/desktop_commands.hpp"
#include "desktop/installation.hpp"
#include "desktop/menu_bar.hpp"
#include "dispatch/module.hpp"

namespace calderix::desktop {

void register_module(dispatch::Module& module) {
  // The program's file is read now, before an upgrade can replace it under the running program:
  // the login item and the updater name it later.
  running_executable();
  add_link_states(module.app());
  add_menu_bar_state(module.app());

  module.add("data_folder_path", &data_folder_path);
  module.add("reveal_data_folder", &reveal_data_folder);
  module.add("log_client_event", &log_client_event);
  module.add("take_pending_app_link", &take_pending_app_link);
  module.add("get_pending_s3_link", &get_pending_s3_link);
  module.add("menu_bar_status", &menu_bar_status);
  module.add("menu_bar_problem", &menu_bar_problem);
  module.add("installed_program", &installed_program);
  module.add("set_menu_bar", &set_menu_bar);
  module.add("login_item_status", &login_item_status);
  module.add("set_login_item", &set_login_item);
  module.add("update_channel", &update_channel);
  module.add("set_app_icon", &set_app_icon);
  module.add("report_problem", &report_problem);
  module.add("show_main_window", &show_main_window);
  module.add("hide_main_window", &hide_main_window);
  module.add("quit_app", &quit_app);
  module.add("quick_upload", &quick_upload);
}

}  // namespace calderix::desktop
