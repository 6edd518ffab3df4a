// Reads the arguments record of a page's call (a program command or a shell plugin command),
// field by field in declared order: each field is the value under its key in the arguments object.
// - absent: a required field refuses "command {name} missing required key {key}"; an optional
//   one is none; a defaulted one takes its default;
// - null: none for an optional field; any other field refuses as an ill-typed value;
// - ill-typed: "invalid args `{key}` for command `{name}`: {the codec's sentence}";
// - the key given twice: "invalid args `{key}` for command `{name}`: duplicate field `{key}`";
// - a raw byte payload instead of an object: "command {name} expected a value for key {key} but
//   the IPC call used a bytes payload" at the first field (a record without fields reads nothing).
// Keys that no field names are ignored. The first refusal ends the reading (ArgumentError).
#pragma once

#include <string_view>
#include <tuple>

#include <optional>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"

namespace calderix::shell {

// An argument refusal: the call is rejected with this sentence and the body does not run.
class ArgumentError : public UserError {
 public:
  using UserError::UserError;
};

namespace detail {

// The value under `key`, or null when absent. Refuses a raw byte payload and a key given twice.
const Json* argument_value(std::string_view command, const std::optional<Json>& args, std::string_view key);

template <class T, class M>
void read_argument(std::string_view command, const std::optional<Json>& args, const codec::Field<T, M>& field,
                   T& out) {
  const Json* value = argument_value(command, args, field.key);
  if (!value) {
    if (field.presence == codec::Presence::Required) {
      throw ArgumentError(fmt::format("command {} missing required key {}", command, field.key));
    }
    codec::set_default(field, out);
    return;
  }
  try {
    codec::read_field(field, *value, out);
  } catch (const codec::Refusal& r) {
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", field.key, command, r.what()));
  }
}

}  // namespace detail

// args: the arguments object, or none for a raw byte payload.
template <class Args>
Args read_call_arguments(std::string_view command, const std::optional<Json>& args) {
  Args out{};
  std::apply([&](const auto&... field) { (detail::read_argument(command, args, field, out), ...); },
             codec::fields_of<Args>());
  return out;
}

}  // namespace calderix::shell
