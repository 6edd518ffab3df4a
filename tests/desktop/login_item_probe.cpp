// Stands in for the program across an upgrade: reads its own file at start as the window does,
// prints "ready", and once a line arrives on its standard input (the file has been replaced by
// then) ticks "Open Calderix at login" and prints the entry's path.
#include <iostream>
#include <string>

#include "core/app_identity.hpp"
#include "desktop/installation.hpp"
#include "desktop/login_item.hpp"

int main() {
  using namespace calderix::desktop;
  running_executable();
  std::cout << "ready" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  const auto settings = default_login_item_settings(std::string(calderix::kAppId));
  const std::string state = set_login_item(settings, true);
  std::cout << state << ' ' << (settings.autostart_dir / (settings.app_id + ".desktop")).string() << std::endl;
  return state == "enabled" ? 0 : 1;
}
