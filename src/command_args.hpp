// Reading one command argument's JSON value into a C++ type, with the refusal sentences that
// the pages see ("invalid type: string \"1\", expected u64"). Records with a JSON reader of
// their own plug in by providing `static T from_json_arg(const Json&)`.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace calderix::args {

// A value that its reader refuses; what() is the reader's sentence.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a JSON value is named in a refusal: "null", "integer `5`", "string \"x\"", "map" ...
std::string found_text(const Json& value);

[[noreturn]] void refuse_type(const Json& found, std::string_view expected);
[[noreturn]] void refuse_value(const Json& found, std::string_view expected);

template <class T>
struct Reader;

template <class T>
T read(const Json& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<Json> {
  static Json read(const Json& v) { return v; }
};

template <>
struct Reader<std::string> {
  static std::string read(const Json& v) {
    if (!v.is_string()) refuse_type(v, "a string");
    return v.get<std::string>();
  }
};

template <>
struct Reader<bool> {
  static bool read(const Json& v) {
    if (!v.is_boolean()) refuse_type(v, "a boolean");
    return v.get<bool>();
  }
};

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Reader<T> {
  static T read(const Json& v) {
    constexpr auto name = int_name<T>();
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) refuse_value(v, name);
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          refuse_value(v, name);
        }
        return static_cast<T>(i);
      } else {
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) refuse_value(v, name);
        return static_cast<T>(i);
      }
    }
    refuse_type(v, name);
  }
};

template <>
struct Reader<double> {
  static double read(const Json& v) {
    if (!v.is_number()) refuse_type(v, "f64");
    return v.get<double>();
  }
};

template <class T>
struct Reader<std::optional<T>> {
  static std::optional<T> read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return Reader<T>::read(v);
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static std::vector<T> read(const Json& v) {
    if (!v.is_array()) refuse_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(Reader<T>::read(e));
    return out;
  }
};

template <class T>
  requires requires(const Json& j) {
    { T::from_json_arg(j) } -> std::same_as<T>;
  }
struct Reader<T> {
  static T read(const Json& v) { return T::from_json_arg(v); }
};

}  // namespace calderix::args

namespace calderix {

// The arguments of one call as read from the page's JSON text.
struct ParsedArgs {
  std::optional<Json> args;
  // Arguments whose text holds a repeated key (at any depth), with the refusal sentence
  // "duplicate field `<key>`"; reading such an argument rejects the call.
  std::vector<std::pair<std::string, std::string>> faults;
};

inline constexpr int kMaxJsonDepth = 128;

// Parses a call's argument text. Throws args::Refusal for a syntax fault or nesting deeper
// than 128 levels. Hosts use it so that repeated keys are refused instead of silently merged.
ParsedArgs parse_command_args(std::string_view text);

}  // namespace calderix
