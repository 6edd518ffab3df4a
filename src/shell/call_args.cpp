/*
 * Finds one key of a call's arguments for the header's field reader, which turns a null pointer
 * into a default or a missing-key refusal.
 */
#include "shell/call_args.hpp"

namespace calderix::shell::detail {

const Json* argument_value(std::string_view command, const std::optional<Json>& args, std::string_view key) {
  if (!args) {
    throw ArgumentError(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command, key));
  }
  if (!args->is_object()) return nullptr;
  const Json* found = nullptr;
  // The scan goes on after a match, since only a second match reveals a duplicate.
  for (auto it = args->begin(); it != args->end(); ++it) {
    if (it.key() != key) continue;
    if (found) {
      throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", key, command, key));
    }
    found = &*it;
  }
  return found;
}

}  // namespace calderix::shell::detail
