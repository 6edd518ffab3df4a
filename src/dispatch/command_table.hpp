// The program commands the dispatcher knows: name, kind and owning subsystem. The data is
// generated from commands.table by tools/gen_commands.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace calderix::context {

enum class CommandKind : std::uint8_t { Sync, Async };

struct CommandInfo {
  std::string_view name;
  CommandKind kind;
  std::uint8_t owner;  // the subsystem that does the work
};

inline constexpr std::size_t kCommandCount = 227;
inline constexpr std::size_t kSyncCommandCount = 46;

// The commands with an arm, in allow-list order; find_command answers an index into it.
std::span<const CommandInfo> command_table();

// Exact, case-sensitive match (no trimming). Allocates nothing.
std::optional<std::size_t> find_command(std::string_view name);

// Every program name on the allow list (the commands above and those allowed without an arm).
std::span<const std::string_view> program_command_names();

}  // namespace calderix::context
