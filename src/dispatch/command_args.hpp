// Reads a command's arguments record from its call, field by field in declared order, the way
// the pages' calls expect: each field is the value under its key in the arguments object.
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

#include "core/codec/codec.hpp"
#include "dispatch/command_context.hpp"

namespace calderix::dispatch {

namespace detail {

// The value under `key`, or null when absent. Refuses a raw byte payload and a key given twice.
const Json* argument_value(const CommandCall& call, std::string_view key);

template <class T, class M>
void read_argument(const CommandCall& call, const codec::Field<T, M>& field, T& out) {
  const Json* value = argument_value(call, field.key);
  if (!value) {
    if (field.presence == codec::Presence::Required) {
      throw ArgumentError(fmt::format("command {} missing required key {}", call.name, field.key));
    }
    codec::set_default(field, out);
    return;
  }
  try {
    codec::read_field(field, *value, out);
  } catch (const codec::Refusal& r) {
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", field.key, call.name, r.what()));
  }
}

}  // namespace detail

template <class Args>
Args read_arguments(const CommandCall& call) {
  Args out{};
  std::apply([&](const auto&... field) { (detail::read_argument(call, field, out), ...); }, codec::fields_of<Args>());
  return out;
}

}  // namespace calderix::dispatch
