#include "dispatch/command_table.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace calderix::dispatch {

namespace {

// The table's names by hash, built on first use: a page call's name is found with one hash and
// nearly always one comparison, where a binary search over the table compares about nine times.
class CommandNameIndex {
 public:
  CommandNameIndex() : table_(command_table()) {
    // A third full at most, so that a search seldom passes more than one taken slot.
    slots_.assign(std::bit_ceil(table_.size() * 3 + 1), kEmpty);
    for (std::size_t i = 0; i < table_.size(); ++i) {
      std::size_t at = slot_of(table_[i].name);
      while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = static_cast<std::uint32_t>(i);
    }
  }

  std::optional<std::size_t> find(std::string_view name) const {
    for (std::size_t at = slot_of(name);; at = (at + 1) & (slots_.size() - 1)) {
      const std::uint32_t i = slots_[at];
      if (i == kEmpty) return std::nullopt;
      if (table_[i].name == name) return i;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  std::size_t slot_of(std::string_view name) const { return std::hash<std::string_view>{}(name) & (slots_.size() - 1); }

  std::span<const CommandInfo> table_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

std::optional<std::size_t> find_command(std::string_view name) {
  static const CommandNameIndex index;
  return index.find(name);
}

std::optional<std::size_t> find_armed_command(std::string_view name) {
  auto index = find_command(name);
  if (!index || !command_table()[*index].has_arm()) return std::nullopt;
  return index;
}

}  // namespace calderix::dispatch
