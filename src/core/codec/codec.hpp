// The record codec: how the program's records travel as JSON.
//
// Reading refuses with one sentence (Refusal). Three sources behave slightly differently,
// as the pages and stored files expect:
// - read<T>(Json): a value already parsed (command arguments); sentences carry no position;
// - read_text<T>(text): a whole stored text; sentences end in " at line {} column {}";
// - the buffered body of a tagged union (its variant's fields), read inside either.
//
// Supported kinds: std::string, bool, integers of 8 to 64 bits, double, std::optional<T>,
// std::vector<T>, std::map<std::string, T>, Json (any value), records described by
// Record<T>, enumerations described by Enum<T>, and tagged unions (a std::variant of
// records) described by Union<T> (core/codec/describe.hpp says how to describe them).
#pragma once

#include <string>
#include <string_view>

#include "core/codec/describe.hpp"
#include "core/codec/detail/codec_detail.hpp"
#include "core/codec/detail/enum_codec.hpp"
#include "core/codec/detail/record_codec.hpp"
#include "core/codec/detail/union_codec.hpp"
#include "core/json/json.hpp"

namespace calderix::codec {

// ---------------------------------------------------------------------------------------
// Writing text.

// Compact JSON: no white space at all.
std::string to_compact(const Json& value);
// Indented JSON: two spaces per level, ": " between key and value.
std::string to_indented(const Json& value);
// A text as a JSON string, quotes included.
std::string json_string_body(std::string_view text);
// The shortest text that reads back to the same double ("1.0", "0.1", "1e300").
std::string format_float(double value);

// ---------------------------------------------------------------------------------------
// Entry points.

// Reads T from a parsed value (command arguments). Throws Refusal.
template <class T>
T read(const Json& value) {
  T out{};
  Codec<T>::read(value, out, detail::Ctx{});
  return out;
}

// Reads T from a whole JSON text (stored files). Throws Refusal whose sentence ends in
// " at line {} column {}".
template <class T>
T read_text(std::string_view text) {
  detail::TextDocument doc(text);
  try {
    T out{};
    Codec<T>::read(doc.value(), out, doc.ctx());
    return out;
  } catch (const detail::Fault& fault) {
    doc.rethrow(fault);
  }
}

template <class T>
Json write(const T& value) {
  return Codec<T>::write(value);
}

// Field by field, for readers that look values up themselves (command arguments).
// The described fields of record T, in declared order.
template <class T>
const auto& fields_of() {
  return Codec<T>::fields();
}
// Reads one field's value into the record (null is none for an optional field). Throws Refusal.
template <class T, class M>
void read_field(const Field<T, M>& field, const Json& value, T& out) {
  detail::Ctx ctx;
  ctx.number_name = field.number_name;
  Codec<M>::read(value, out.*field.member, ctx);
}
// An absent field: its default value, or the member type's empty value.
template <class T, class M>
void set_default(const Field<T, M>& field, T& out) {
  out.*field.member = field.default_value ? *field.default_value : M{};
}

}  // namespace calderix::codec
