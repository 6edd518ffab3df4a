/*
 * Looks up fields in service answers without failing on an unexpected shape: the three readers go
 * through field, which gives nullptr for a non-object or a missing key.
 */
#include "logs/logs_fields.hpp"

#include <cmath>
#include <cstdint>

namespace calderix::logs {

namespace {
const Json* field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

Json text_field(const Json& object, std::string_view key) {
  const Json* f = field(object, key);
  return f && f->is_string() ? *f : Json(nullptr);
}

Json integer_field(const Json& object, std::string_view key) {
  const Json* f = field(object, key);
  if (!f) return nullptr;
  if (f->is_number_integer()) return *f;
  if (f->is_number_float()) {
    const double v = f->get<double>();
    // 1700000000000.0 becomes 1700000000000, and 1.5 reads as null. Infinity equals its own trunc,
    // so isfinite has to rule it out.
    if (std::isfinite(v) && v == std::trunc(v)) return static_cast<std::int64_t>(v);
  }
  return nullptr;
}

const Json& array_field(const Json& object, std::string_view key) {
  // Static, because the function returns a reference; in the other case the reference lasts only
  // as long as object.
  static const Json empty = Json::array();
  const Json* f = field(object, key);
  return f && f->is_array() ? *f : empty;
}

}  // namespace calderix::logs
