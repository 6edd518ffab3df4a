/*
 * Looks up elements of an EC2 answer by name and converts their text to typed values. The typed
 * readers go through child, directly or by way of text, so a node that is not an object reads like
 * one whose element is absent. Failed conversions give none instead of throwing. The pointers
 * returned by child, items and entries point into the caller's tree, which must outlive them.
 */
#include "ec2/ec2_fields.hpp"

#include <charconv>
#include <limits>

#include "core/text/time_text.hpp"

namespace calderix::ec2 {

const Json* child(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  if (it == node.end()) return nullptr;
  return &*it;
}

std::optional<std::string> text(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  // An empty element stays distinct from an absent one here; nonempty_text merges the two.
  if (v->is_null()) return std::string();
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  return std::nullopt;
}

std::optional<std::string> nonempty_text(const Json& node, std::string_view key) {
  auto t = text(node, key);
  if (!t || t->empty()) return std::nullopt;
  return t;
}

std::vector<const Json*> entries(const Json* list) {
  std::vector<const Json*> out;
  if (!list) return out;
  if (list->is_array()) {
    for (const auto& e : *list) out.push_back(&e);
  } else if (list->is_object()) {
    // A list that arrived as one object holding its repeated <item> children.
    if (const Json* inner = child(*list, "item")) {
      // {"item": [a, b]} gives a and b, while {"item": a} gives a alone.
      if (inner->is_array()) {
        for (const auto& e : *inner) out.push_back(&e);
      } else {
        out.push_back(inner);
      }
    } else {
      // An object without "item" is itself the single entry.
      out.push_back(list);
    }
  }
  return out;
}

std::vector<const Json*> items(const Json& node, std::string_view key) { return entries(child(node, key)); }

std::optional<bool> boolean(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

std::optional<std::int32_t> int32(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    auto i = v->get<std::int64_t>();
    // The range is checked in 64 bits before narrowing, so 2147483648 gives none instead of
    // wrapping to a negative number.
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  if (!v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  std::int32_t out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be consumed: "80a" stops at the "a" and gives none, as do " 80", "+80" and
  // a number too large for 32 bits.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return out;
}

std::optional<std::int64_t> time_ms(const Json& node, std::string_view key) {
  auto t = text(node, key);
  if (!t) return std::nullopt;
  return parse_iso8601_ms(*t);
}

}  // namespace calderix::ec2
