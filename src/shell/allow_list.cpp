/*
 * Answers from the command table alone, so a command missing there is refused.
 */
#include "shell/allow_list.hpp"

#include "dispatch/command_table.hpp"

namespace calderix::shell {

bool is_allowed(std::string_view name) { return dispatch::find_command(name).has_value(); }

}  // namespace calderix::shell
