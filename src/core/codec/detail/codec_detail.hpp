// The codec's machinery: where a refusal is reported, and how scalars and containers are read
// and written (records, enumerations and unions have a header each beside this one). Features
// include core/codec/codec.hpp; they never name what is here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::json {
// Forward declarations are enough because this header names both types only behind a pointer,
// which keeps the parser's own header out of everything that includes this one.
class SourceMap;
struct Parsed;
}  // namespace calderix::json

namespace calderix::codec {

namespace detail {

// Selects the wording and the strictness of the codecs. Text makes an enumeration report `expected
// value` where the other two name the wrong kind, and Buffered is what a union sets for the body
// it reads after finding its tag.
enum class Source { Value, Text, Buffered };
// Where reading stood when a fault was found, relative to a value of the text.
enum class At { End, Begin, KeyEnd, First };

// The largest std::size_t, so it cannot be mistaken for a real offset in a text. A union's codec
// tests for it to see whether a fault already carries a position.
inline constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);

class Fault : public Refusal {
 public:
  Fault(const std::string& sentence, std::size_t stop_) : Refusal(sentence), stop(stop_) {}
  std::size_t stop;
};

// Passed by const reference down every read. A codec that needs other settings for its children
// copies it and changes the copy, so siblings and callers keep theirs. The pointers are borrowed.
struct Ctx {
  Source source = Source::Value;
  const json::SourceMap* map = nullptr;
  // Replaces the name an integer codec would derive from its width in a refusal; null means use
  // the derived one.
  const char* number_name = nullptr;

  // Never returns, and callers rely on it: functions such as a variant lookup end in this call
  // with no return statement after it.
  [[noreturn]] void fail(const std::string& sentence, const Json* node, At at) const;
  // Where a wrong-kind value was met: after a scalar, before an array or object.
  [[noreturn]] void invalid_type(const Json& found, std::string_view expected) const;
  [[noreturn]] void invalid_value(const std::string& found, std::string_view expected, const Json& node) const;
};

std::string found_text(const Json& value);
std::string name_list(std::span<const std::string_view> names);
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string elements(std::size_t n);  // "1 element", "2 elements"

// Borrows both the key and the value from a parsed object, so that object has to stay alive and
// unchanged for as long as its entries are in use.
struct Entry {
  std::string_view key;
  const Json* value;
};
std::vector<Entry> entries_of(const Json& object);

// Lets the record codec compile its has_value() test only for members that are optional.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// These three concepts pick the Codec specialization for a user type. A type should satisfy only
// one of them, since two matching specializations would be ambiguous.
template <class T>
concept Described = requires { Record<T>::name; };
template <class T>
concept Enumerated = requires { Enum<T>::variants(); };
template <class T>
concept Unioned = requires { Union<T>::tag; };

// A record may leave this setting out, which counts as false: unknown keys are then skipped.
template <class R>
constexpr bool deny_unknown() {
  if constexpr (requires { R::deny_unknown; }) return R::deny_unknown;
  else return false;
}
// Unlike deny_unknown there is no fallback, so a record that leaves this out does not compile.
template <class R>
constexpr bool array_form() {
  return R::array_form;
}

// Parses a text for read_text and maps faults to positions.
class TextDocument {
 public:
  explicit TextDocument(std::string_view text);  // throws Refusal on a syntax fault
  // Declared here and defined elsewhere because json::Parsed is incomplete in this header, and
  // unique_ptr needs the complete type to delete it.
  ~TextDocument();
  const Json& value() const;
  Ctx ctx() const;
  [[noreturn]] void rethrow(const Fault& fault) const;

 private:
  std::unique_ptr<json::Parsed> parsed_;
};

}  // namespace detail

// Left undefined, so using a type that has no codec stops the build. The second parameter is the
// slot that enable_if conditions fill in the specializations for whole families of types.
template <class T, class = void>
struct Codec;

// ---- scalars

template <>
struct Codec<std::string> {
  static void read(const Json& v, std::string& out, const detail::Ctx& ctx) {
    if (!v.is_string()) ctx.invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
  }
  static Json write(const std::string& v) { return Json(v); }
};

template <>
struct Codec<bool> {
  static void read(const Json& v, bool& out, const detail::Ctx& ctx) {
    if (!v.is_boolean()) ctx.invalid_type(v, "a boolean");
    out = v.get<bool>();
  }
  static Json write(bool v) { return Json(v); }
};

// Covers the integer types except bool, which has its own codec, and plain char, which has none.
template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
  // Names the type by width and sign, so `long` and `long long` both give i64 where each is eight
  // bytes.
  static constexpr const char* kind() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
      case 1: return s ? "i8" : "u8";
      case 2: return s ? "i16" : "u16";
      case 4: return s ? "i32" : "u32";
      default: return s ? "i64" : "u64";
    }
  }
  static void read(const Json& v, T& out, const detail::Ctx& ctx) {
    const char* name = ctx.number_name ? ctx.number_name : kind();
    switch (v.type()) {
      // Only the upper bound can fail here. Reading 300 into an 8-bit unsigned field compares 300
      // with 255 and refuses it as integer `300`, expected u8.
      case Json::value_t::number_unsigned: {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          ctx.invalid_value("integer `" + std::to_string(u) + "`", name, v);
        }
        out = static_cast<T>(u);
        return;
      }
      // A value stored as signed may still be non-negative, so that case repeats the upper-bound
      // test in unsigned arithmetic, which avoids a mixed-sign comparison for 64-bit targets. A
      // negative is refused outright for unsigned types; for signed ones it is checked against the
      // minimum, so -129 fails for i8 and -128 passes.
      case Json::value_t::number_integer: {
        auto i = v.get<std::int64_t>();
        if (i >= 0) {
          if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
          }
        } else if constexpr (std::is_unsigned_v<T>) {
          ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
        } else if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          ctx.invalid_value("integer `" + std::to_string(i) + "`", name, v);
        }
        out = static_cast<T>(i);
        return;
      }
      // Floating-point numbers land here too: 5.0 is refused as a wrong type, not converted to 5.
      default: ctx.invalid_type(v, name);
    }
  }
  static Json write(T v) {
    // Widening to 64 bits first makes one-byte types go out as numbers and fixes whether the value
    // is stored as signed or unsigned.
    if constexpr (std::is_signed_v<T>) return Json(static_cast<std::int64_t>(v));
    else return Json(static_cast<std::uint64_t>(v));
  }
};

template <>
struct Codec<double> {
  static void read(const Json& v, double& out, const detail::Ctx& ctx) {
    // Integers are accepted as well, so 3 reads as 3.0.
    if (!v.is_number()) ctx.invalid_type(v, "f64");
    out = v.get<double>();
  }
  static Json write(double v) { return Json(v); }
};

template <>
struct Codec<Json> {
  static void read(const Json& v, Json& out, const detail::Ctx&) { out = v; }
  static Json write(const Json& v) { return v; }
};

// ---- containers

template <class T>
struct Codec<std::optional<T>> {
  static void read(const Json& v, std::optional<T>& out, const detail::Ctx& ctx) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    // The value is read into a local first, so a refusal leaves `out` as it was. This needs T to
    // be default-constructible, as do the other containers.
    T inner{};
    Codec<T>::read(v, inner, ctx);
    out = std::move(inner);
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
  static void read(const Json& v, std::vector<T>& out, const detail::Ctx& ctx) {
    if (!v.is_array()) ctx.invalid_type(v, "a sequence");
    const auto& items = v.get_ref<const Json::array_t&>();
    // Elements gather in a local vector that replaces `out` only once all have been read; a fault
    // at the third element leaves the caller's old contents in place.
    std::vector<T> result;
    result.reserve(items.size());
    for (const auto& item : items) {
      T element{};
      Codec<T>::read(item, element, ctx);
      result.push_back(std::move(element));
    }
    out = std::move(result);
  }
  static Json write(const std::vector<T>& v) {
    // Starting from an explicit array makes an empty vector come out as [] and not as null.
    Json arr = Json::array();
    for (const auto& item : v) arr.push_back(Codec<T>::write(item));
    return arr;
  }
};

// Bytes read from a list of numbers, or taken whole from a binary value (which only a host makes,
// for bytes that crossed the bridge beside a call); written as a list of numbers.
template <>
struct Codec<std::vector<std::uint8_t>> {
  static void read(const Json& v, std::vector<std::uint8_t>& out, const detail::Ctx& ctx) {
    if (v.is_binary()) {
      const auto& bytes = v.get_binary();
      out.assign(bytes.begin(), bytes.end());
      return;
    }
    if (!v.is_array()) ctx.invalid_type(v, "a sequence");
    const auto& items = v.get_ref<const Json::array_t&>();
    std::vector<std::uint8_t> result;
    result.reserve(items.size());
    // Each number goes through the one-byte integer codec, so 256 or -1 in the list is refused,
    // not wrapped.
    for (const auto& item : items) {
      std::uint8_t element{};
      Codec<std::uint8_t>::read(item, element, ctx);
      result.push_back(element);
    }
    out = std::move(result);
  }
  static Json write(const std::vector<std::uint8_t>& v) {
    Json arr = Json::array();
    for (auto b : v) arr.push_back(Codec<std::uint8_t>::write(b));
    return arr;
  }
};

// Maps are written in ascending byte order of their keys; a repeated key read replaces the
// earlier value.
template <class T>
struct Codec<std::map<std::string, T>> {
  static void read(const Json& v, std::map<std::string, T>& out, const detail::Ctx& ctx) {
    if (!v.is_object()) ctx.invalid_type(v, "a map");
    std::map<std::string, T> result;
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      T element{};
      Codec<T>::read(value, element, ctx);
      result.insert_or_assign(key, std::move(element));
    }
    out = std::move(result);
  }
  static Json write(const std::map<std::string, T>& v) {
    Json obj = Json::object();
    auto& members = obj.get_ref<Json::object_t&>();
    // Appends straight to the underlying container, without a search for an equal key. That is
    // sound because std::map holds each key once.
    for (const auto& [key, value] : v) members.Container::emplace_back(key, Codec<T>::write(value));
    return obj;
  }
};

}  // namespace calderix::codec
