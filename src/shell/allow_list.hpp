// The allow list of the main window: the program commands and the shell plugin commands
// ("plugin:<plugin>|<command>") that the pages may call, as listed in the command table.
#pragma once

#include <string_view>

namespace calderix::shell {

// True when a page of the main window may call the command. Exact match.
bool is_allowed(std::string_view name);

}  // namespace calderix::shell
