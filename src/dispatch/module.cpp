#include "dispatch/module.hpp"

#include "dispatch/command_table.hpp"

namespace calderix::dispatch {

void Module::check_owner(std::string_view name) const {
  auto index = find_command(name);
  if (!index) throw std::logic_error(fmt::format("no command named {} in the command table", name));
  const auto owner = command_table()[*index].owner;
  if (owner != folder_) {
    throw std::logic_error(fmt::format("command {} belongs to {}, not to {}", name, owner, folder_));
  }
}

}  // namespace calderix::dispatch
