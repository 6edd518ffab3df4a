// What a command arm receives: its call (name, arguments, window, reply) and the App, with
// typed argument readers that refuse a missing or ill-typed argument with the sentence the
// page shows. Values are read by the record codec (codec::read<T>): texts, booleans,
// integers, lists, Json, and every type described by codec::Record / Enum / Union.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/app.hpp"
#include "core/errors.hpp"
#include "shell/page_call.hpp"
#include "core/codec/codec.hpp"

namespace calderix {

// An argument or state refusal: the call is rejected with this sentence and the body does not run.
class ArgumentError : public UserError {
 public:
  using UserError::UserError;
};

class CommandContext {
 public:
  CommandContext(App& app, CommandCall& call) : app_(app), call_(call) {}

  std::string_view command() const { return call_.name; }
  const std::string& window() const { return call_.window; }
  App& app() const { return app_; }
  Shell& shell() const { return app_.shell(); }
  Runtime& runtime() const { return app_.runtime(); }
  const CommandCall& call() const { return call_; }

  // A required argument: absent, or a value its reader refuses, rejects the call.
  template <class T>
  T arg(std::string_view key) const {
    const Json* value = lookup(key);
    if (!value) throw ArgumentError(fmt::format("command {} missing required key {}", call_.name, key));
    return read<T>(key, *value);
  }

  // An optional argument: absent or null is none.
  template <class T>
  std::optional<T> optional_arg(std::string_view key) const {
    const Json* value = lookup(key);
    if (!value || value->is_null()) return std::nullopt;
    return read<T>(key, *value);
  }

  // The registered state of type T; `param` names it in the refusal ("state", "manager", "store").
  template <class T>
  T& state(std::string_view param = "state") const {
    if (T* s = app_.state<T>()) return *s;
    throw ArgumentError(fmt::format("command {} cannot run yet: its {} is not set up", call_.name, param));
  }

 private:
  // The value under `key`, or null when absent. Refuses a raw byte payload and a key given twice.
  const Json* lookup(std::string_view key) const {
    if (!call_.args) {
      throw ArgumentError(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      call_.name, key));
    }
    if (!call_.args->is_object()) return nullptr;
    const Json* found = nullptr;
    for (auto it = call_.args->begin(); it != call_.args->end(); ++it) {
      if (it.key() != key) continue;
      if (found) {
        throw ArgumentError(
            fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", key, call_.name, key));
      }
      found = &*it;
    }
    return found;
  }

  template <class T>
  T read(std::string_view key, const Json& value) const {
    try {
      return codec::read<T>(value);
    } catch (const codec::Refusal& r) {
      throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, call_.name, r.what()));
    }
  }

  App& app_;
  CommandCall& call_;
};

}  // namespace calderix
