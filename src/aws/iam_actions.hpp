// The IAM actions the program's commands need, as data: which command needs which action and
// whether the action changes things. The permission check asks the policy simulator about
// every probed action, and refusals AWS gives to real requests are matched against the same
// list. Nothing here has behaviour beyond deriving the lists from the one table.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::aws {

// One row of the command table: the commands (blank-separated) that need the same actions,
// and those actions (blank-separated; a trailing '*' marks an action that changes things).
struct CommandPermissionRow {
  std::string_view commands;
  std::string_view actions;
};

std::span<const CommandPermissionRow> command_permission_table();

struct ProbedAction {
  std::string name;  // "ec2:StopInstances"
  bool write = false;  // some command needs it to change things
};

// The distinct actions of the table in ascending byte order, each with its writes flag.
const std::vector<ProbedAction>& probed_actions();

// The probed action of that exact name, or null.
const ProbedAction* find_probed_action(std::string_view name);

// Actions whose implicit refusal means a plain refusal (the action has no resource to narrow
// it to): listing and describing whole accounts.
bool is_account_wide(std::string_view action);

// The text before the first ':' of an action name.
std::string_view action_service(std::string_view action);

}  // namespace calderix::aws
