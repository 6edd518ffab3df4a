// Reading EC2 answers. The client layer turns EC2's XML into JSON: a text element becomes a
// string, an empty element null, a list (children all <item>) an array, and numbers and
// booleans arrive as their texts. These helpers read such a tree by element name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::ec2 {

// The child element, or null when the node is not an object or has no such child.
const Json* child(const Json& node, std::string_view key);

// The element's text as sent: none when the element is absent; the empty text for an empty
// element; none for an element that holds children instead of text.
std::optional<std::string> text(const Json& node, std::string_view key);

// The text rule: none when absent or empty.
std::optional<std::string> nonempty_text(const Json& node, std::string_view key);

// The entries of a list element, in order: none for an absent or empty list; a lone object
// counts as a list of one.
std::vector<const Json*> items(const Json& node, std::string_view key);
std::vector<const Json*> entries(const Json* list);

// "true" / "false"; none when absent or anything else.
std::optional<bool> boolean(const Json& node, std::string_view key);

// A signed 32-bit integer in plain decimal; none when absent or not such a number.
std::optional<std::int32_t> int32(const Json& node, std::string_view key);

// An ISO 8601 time ("2024-05-01T12:34:56.789Z", an offset instead of Z allowed) as whole
// milliseconds since the Unix epoch, rounded down; none when absent, unreadable or out of
// the signed 64-bit range.
std::optional<std::int64_t> time_ms(const Json& node, std::string_view key);

// Writes an optional value as JSON: the value, or null.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace calderix::ec2
