#include "dispatch/command_args.hpp"

namespace calderix::dispatch::detail {

const Json* argument_value(const CommandCall& call, std::string_view key) {
  if (!call.args) {
    throw ArgumentError(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    call.name, key));
  }
  if (!call.args->is_object()) return nullptr;
  const Json* found = nullptr;
  for (auto it = call.args->begin(); it != call.args->end(); ++it) {
    if (it.key() != key) continue;
    if (found) {
      throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", key, call.name, key));
    }
    found = &*it;
  }
  return found;
}

}  // namespace calderix::dispatch::detail
