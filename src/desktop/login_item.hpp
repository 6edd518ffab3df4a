// Opening the program at login: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<app id>.desktop) that starts the installed program, with TryExec
// naming it so that the entry does nothing once the program is gone.
#pragma once

#include <filesystem>
#include <string>


namespace calderix::desktop {

struct LoginItemSettings {
  std::string app_id;                     // names the entry file
  std::filesystem::path autostart_dir;    // empty when there is no configuration folder
  std::filesystem::path executable;       // empty when it cannot be determined
  bool installed = false;                 // an installed program (see installation.hpp)
};

// From the environment: $XDG_CONFIG_HOME (else ~/.config)/autostart, the program's file as it
// was at start (running_executable(), so never a "(deleted)" path after an upgrade) and whether
// that file is an installed program.
LoginItemSettings default_login_item_settings(std::string app_id);

// "enabled", "disabled" or "unavailable" (nowhere to put the entry, nothing to start, or a
// program that is not installed: a development build would be gone or stale at the next login).
std::string login_item_state(const LoginItemSettings& settings);

// Commands `login_item_status` and `set_login_item` (`enabled`); the latter answers the state
// read after the change or throws UserError with the system's description of the failure.
// For a program that is not installed both answer "unavailable" and change nothing.
std::string login_item_status(const LoginItemSettings& settings);
std::string set_login_item(const LoginItemSettings& settings, bool enabled);

}  // namespace calderix::desktop
