// The names the pages may call: every program command with its kind and the src/ folder that
// registers it, and the shell plugin commands. One table, sorted by bytes, serves both the
// dispatcher (which runs the commands with an arm) and the allow list (which admits every
// name in it). The data is generated from commands.table by tools/gen_commands.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace calderix::dispatch {

enum class CommandKind : std::uint8_t {
  Sync,    // runs inside the dispatcher
  Async,   // runs as a task on the runtime
  NoArm,   // a program name the allow list admits but no arm serves
  Plugin,  // a shell plugin command ("plugin:<plugin>|<command>")
};

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
  std::string_view owner;  // the src/ folder that registers it ("shell" for plugin and armless names)

  bool has_arm() const { return kind == CommandKind::Sync || kind == CommandKind::Async; }
};

// Every name, sorted by bytes.
std::span<const CommandInfo> command_table();

// The index of a name in command_table(): exact, case-sensitive, no trimming. Allocates nothing
// after the first call, which indexes the names.
std::optional<std::size_t> find_command(std::string_view name);

// The index of a program command with an arm, or none for any other name.
std::optional<std::size_t> find_armed_command(std::string_view name);

}  // namespace calderix::dispatch
