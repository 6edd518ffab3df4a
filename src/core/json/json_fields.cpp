/*
 * Lookups that answer absence with null, nullopt or an empty vector instead of throwing; the
 * pointers handed out belong to the document, which must outlive them unchanged.
 */
#include "core/json/json_fields.hpp"

namespace calderix::json {

const Json* member(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& node, std::string_view key) {
  const Json* v = member(node, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<const Json*> entries(const Json* list) {
  std::vector<const Json*> out;
  // A member present with the value null counts as an empty list, like an absent one.
  if (!list || list->is_null()) return out;
  if (list->is_array()) {
    for (const Json& e : *list) out.push_back(&e);
  } else {
    out.push_back(list);
  }
  return out;
}

}  // namespace calderix::json
