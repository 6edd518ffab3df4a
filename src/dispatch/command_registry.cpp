#include "dispatch/command_registry.hpp"

#include <stdexcept>

#include "dispatch/command_table.hpp"

namespace calderix {

using context::CommandKind;

CommandRegistry::CommandRegistry() : sync_(context::kCommandCount), async_(context::kCommandCount) {}

std::size_t CommandRegistry::index_for(std::string_view name, bool sync) const {
  auto index = context::find_command(name);
  if (!index) throw std::logic_error(fmt::format("no command named {} in the command table", name));
  const auto kind = context::command_table()[*index].kind;
  if ((kind == CommandKind::Sync) != sync) {
    throw std::logic_error(fmt::format("command {} is {} in the command table", name, sync ? "async" : "sync"));
  }
  if (sync_[*index] || async_[*index]) throw std::logic_error(fmt::format("command {} registered twice", name));
  return *index;
}

void CommandRegistry::register_sync(std::string_view name, SyncArm arm) {
  if (!arm) throw std::logic_error("register_sync: empty arm");
  sync_[index_for(name, true)] = std::move(arm);
}

void CommandRegistry::register_async(std::string_view name, AsyncArm arm) {
  if (!arm) throw std::logic_error("register_async: empty arm");
  async_[index_for(name, false)] = std::move(arm);
}

bool CommandRegistry::has_arm(std::string_view name) const {
  auto index = context::find_command(name);
  return index && (sync_[*index] || async_[*index]);
}

const SyncArm* CommandRegistry::sync_arm(std::size_t index) const {
  return index < sync_.size() && sync_[index] ? &sync_[index] : nullptr;
}

const AsyncArm* CommandRegistry::async_arm(std::size_t index) const {
  return index < async_.size() && async_[index] ? &async_[index] : nullptr;
}

}  // namespace calderix
