// The arms behind the command names. Each subsystem registers its arms at start from one
// function (register_<subsystem>_commands(CommandRegistry&)); a name without an arm is
// answered as an unknown command.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "dispatch/command_context.hpp"
#include "core/runtime.hpp"

namespace calderix {

// Runs inside the dispatcher on the thread that delivers page calls.
using SyncArm = std::function<Json(CommandContext&)>;
// Runs as a detached task on the shared runtime.
using AsyncArm = std::function<Task<Json>(CommandContext&)>;

class CommandRegistry {
 public:
  CommandRegistry();

  // Registers the arm of a command of the table. A name that is not in the table, an arm of
  // the other kind, or a second arm for one name is a programming error (std::logic_error).
  // Register everything before the dispatcher serves calls.
  void register_sync(std::string_view name, SyncArm arm);
  void register_async(std::string_view name, AsyncArm arm);

  bool has_arm(std::string_view name) const;
  // By index into context::command_table(); null when the command has no arm of that kind.
  const SyncArm* sync_arm(std::size_t index) const;
  const AsyncArm* async_arm(std::size_t index) const;

 private:
  std::size_t index_for(std::string_view name, bool sync) const;
  std::vector<SyncArm> sync_;
  std::vector<AsyncArm> async_;
};

// Registers every subsystem's arms; make_backend calls it once.
void register_all_commands(CommandRegistry& registry);

}  // namespace calderix
