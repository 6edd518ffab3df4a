#include "dispatch/command_registry.hpp"

#include <stdexcept>

#include "dispatch/command_table.hpp"

namespace calderix::dispatch {

CommandRegistry::CommandRegistry()
    : sync_(command_table().size()), async_(command_table().size()), owners_(command_table().size()) {}

std::size_t CommandRegistry::index_for(std::string_view name, bool sync) const {
  auto index = find_armed_command(name);
  if (!index) throw std::logic_error(fmt::format("no command named {} in the command table", name));
  const auto kind = command_table()[*index].kind;
  if ((kind == CommandKind::Sync) != sync) {
    throw std::logic_error(fmt::format("command {} is {} in the command table", name, sync ? "async" : "sync"));
  }
  if (sync_[*index] || async_[*index]) throw std::logic_error(fmt::format("command {} registered twice", name));
  return *index;
}

void CommandRegistry::add_sync(std::string_view name, SyncArm arm, std::string_view owner) {
  const std::size_t index = index_for(name, true);
  sync_[index] = std::move(arm);
  owners_[index] = std::string(owner);
}

void CommandRegistry::add_async(std::string_view name, AsyncArm arm, std::string_view owner) {
  const std::size_t index = index_for(name, false);
  async_[index] = std::move(arm);
  owners_[index] = std::string(owner);
}

bool CommandRegistry::has_arm(std::string_view name) const {
  auto index = find_command(name);
  return index && (sync_[*index] || async_[*index]);
}

std::string_view CommandRegistry::registered_by(std::string_view name) const {
  auto index = find_command(name);
  return index ? std::string_view(owners_[*index]) : std::string_view();
}

const SyncArm* CommandRegistry::sync_arm(std::size_t index) const {
  return index < sync_.size() && sync_[index] ? &sync_[index] : nullptr;
}

const AsyncArm* CommandRegistry::async_arm(std::size_t index) const {
  return index < async_.size() && async_[index] ? &async_[index] : nullptr;
}

}  // namespace calderix::dispatch
