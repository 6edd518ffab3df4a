// Strict JSON reader (RFC 8259) that knows where each value stood in the text.
//
// Differences from nlohmann::json::parse that callers rely on:
// - an object keeps every member in document order, repeated keys included (the record
//   codec refuses a repeated field; maps take the last value);
// - integers keep their kind: non-negative ones are number_unsigned, negative ones
//   number_integer, and a number with a fraction or an exponent is number_float even
//   when its value is whole (1.0 stays a float); integers beyond 64 bits become floats;
// - nesting is limited to 128 arrays and objects;
// - a fault is a SyntaxError with its reason and the 1-based line and column.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/json/json.hpp"

namespace calderix::json {

// Where a value or fault stands in the text: 1-based line, 1-based column counted in
// characters (not bytes).
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

class SyntaxError : public std::runtime_error {
 public:
  // what(): "Invalid JSON at line {line}, column {column}: {reason}."
  SyntaxError(std::string reason, std::size_t line, std::size_t column, std::size_t offset);

  std::string reason;
  std::size_t line;
  std::size_t column;
  std::size_t offset;  // byte offset of the fault
};

inline constexpr std::size_t kMaxDepth = 128;
// The SyntaxError reason of a value nested deeper than kMaxDepth.
inline constexpr char kTooDeepReason[] = "recursion limit exceeded";

// Reads one JSON value followed by nothing but white space.
Json parse(std::string_view text);

// Reads one JSON text as parse does (the same faults, the same nesting limit). When it holds an
// object, each member goes to `take` in document order, repeats included, instead of into an
// object, so that a caller that wants a few members keeps those and builds nothing around them;
// take(key, value) may move either away. A fault found after some members were handed still
// throws. False, handing nothing, for a text that holds any other value.
using MemberSink = void (*)(void* context, std::string& key, Json& value);
bool parse_members(std::string_view text, MemberSink take, void* context);

template <class Take>
bool parse_members(std::string_view text, Take&& take) {
  return parse_members(
      text, [](void* context, std::string& key, Json& value) { (*static_cast<std::remove_reference_t<Take>*>(context))(key, value); },
      &take);
}

// Byte offsets of one value in the text. `end` is one past its last byte. For a member of
// an object, key_begin/key_end cover the quoted key (otherwise both are `npos`).
struct Span {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t key_begin = npos;
  std::size_t key_end = npos;
};

// The spans of every value of a parsed document, found by node address.
// It keeps a view of the text: the text must outlive it.
class SourceMap {
 public:
  const Span* find(const Json& node) const;
  std::string_view text() const { return text_; }

  // Line and column of the character at `offset` (an offset at the end of the text
  // names the column just past the last character).
  Position position(std::size_t offset) const;
  // Line and column of the last character before `offset`: where reading stopped after
  // taking that character (column 0 when `offset` starts a line).
  Position stopped_at(std::size_t offset) const;

 private:
  friend struct SourceMapBuilder;
  std::string_view text_;
  std::unordered_map<const Json*, Span> spans_;
};

// A parsed document with its source map. The value lives on the heap so that moving the
// result keeps the node addresses that the map holds.
struct Parsed {
  std::unique_ptr<Json> root;
  SourceMap map;
  const Json& value() const { return *root; }
};

Parsed parse_with_positions(std::string_view text);

// Line and column of a byte offset in a text, as SyntaxError counts them.
Position position_in(std::string_view text, std::size_t offset);

}  // namespace calderix::json
