#include "dispatch/command_table.hpp"

#include <algorithm>

namespace calderix::dispatch {

std::optional<std::size_t> find_command(std::string_view name) {
  const auto table = command_table();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const CommandInfo& info, std::string_view key) { return info.name < key; });
  if (it == table.end() || it->name != name) return std::nullopt;
  return static_cast<std::size_t>(it - table.begin());
}

std::optional<std::size_t> find_armed_command(std::string_view name) {
  auto index = find_command(name);
  if (!index || !command_table()[*index].has_arm()) return std::nullopt;
  return index;
}

}  // namespace calderix::dispatch
