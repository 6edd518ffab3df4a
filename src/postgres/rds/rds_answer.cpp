/*
 * Reads members of an RDS answer leniently: a missing or unusable value gives none or an empty
 * list, not an exception of its own.
 */
#include "postgres/rds/rds_answer.hpp"

#include <charconv>

#include "core/json/json_fields.hpp"

namespace calderix::postgres::rds {

// The pointers returned point into `node`, which must outlive them.
std::vector<const Json*> wrapped_entries(const Json& node, std::string_view list, std::string_view item) {
  const Json* wrapper = json::member(node, list);
  if (!wrapper) return {};
  if (wrapper->is_array()) return json::entries(wrapper);
  return json::entries(json::member(*wrapper, item));
}

std::optional<std::string> non_empty_text(const Json& node, std::string_view key) {
  auto value = json::text(node, key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> whole_number(const Json& node, std::string_view key) {
  const Json* value = json::member(node, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be a number that fits: "12" gives 12, while "12a", " 12" and an
  // overflowing value give none.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return out;
}

std::optional<bool> flag(const Json& node, std::string_view key) {
  const Json* value = json::member(node, key);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  // Text other than exactly "true" reads as false, not as none; "True" is false too.
  if (value->is_string()) return value->get_ref<const std::string&>() == "true";
  return std::nullopt;
}

}  // namespace calderix::postgres::rds
