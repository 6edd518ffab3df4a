#include "ecs/ecs_fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "core/text/unicode_case.hpp"

namespace calderix::ecs {

std::string text_or(const Json& node, std::string_view key, std::string_view fallback) {
  auto t = text(node, key);
  return t ? std::move(*t) : std::string(fallback);
}

std::optional<std::string> nonempty_text(const Json& node, std::string_view key) {
  auto t = text(node, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}

std::optional<std::int32_t> int32(const Json& node, std::string_view key) {
  const Json* v = member(node, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  if (v->is_number_integer()) {
    auto i = v->get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

std::optional<bool> boolean(const Json& node, std::string_view key) {
  const Json* v = member(node, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::vector<const Json*> items(const Json& node, std::string_view key) {
  std::vector<const Json*> out;
  const Json* v = member(node, key);
  if (v && v->is_array()) {
    for (const Json& e : *v) out.push_back(&e);
  }
  return out;
}

std::optional<std::int64_t> epoch_ms(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  __int128 ms;
  if (value->is_number_unsigned()) {
    ms = static_cast<__int128>(value->get<std::uint64_t>()) * 1000;
  } else if (value->is_number_integer()) {
    ms = static_cast<__int128>(value->get<std::int64_t>()) * 1000;
  } else {
    const double x = value->get<double>();
    if (!std::isfinite(x) || std::fabs(x) > 1e16) return std::nullopt;
    double whole = std::floor(x);
    // The fraction to the microsecond first, so that 0.123 stored as 0.12299999 stays 123 ms.
    auto micros = static_cast<std::int64_t>(std::llround((x - whole) * 1e6));
    if (micros >= 1000000) {
      whole += 1;
      micros -= 1000000;
    }
    ms = static_cast<__int128>(static_cast<std::int64_t>(whole)) * 1000 + micros / 1000;
  }
  if (ms > std::numeric_limits<std::int64_t>::max() || ms < std::numeric_limits<std::int64_t>::min()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(ms);
}

std::optional<std::int64_t> time_ms(const Json& node, std::string_view key) { return epoch_ms(member(node, key)); }

std::string bare_name(std::string_view reference) {
  const auto slash = reference.rfind('/');
  return std::string(slash == std::string_view::npos ? reference : reference.substr(slash + 1));
}

std::optional<std::uint32_t> revision_from_arn(std::string_view arn) {
  const auto colon = arn.rfind(':');
  std::string_view digits = colon == std::string_view::npos ? arn : arn.substr(colon + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Json text_list(const Json& node, std::string_view key) {
  Json out = Json::array();
  for (const Json* e : items(node, key)) {
    if (e->is_string()) out.push_back(*e);
  }
  return out;
}

Json name_value(std::string name, std::string value) {
  Json e = Json::object();
  e["name"] = std::move(name);
  e["value"] = std::move(value);
  return e;
}

void sort_by_folded_name(std::vector<Json>& records) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) keys.emplace_back(unicode_lower(text_or(records[i], "name", "")), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> sorted;
  sorted.reserve(records.size());
  for (const auto& k : keys) sorted.push_back(std::move(records[k.second]));
  records = std::move(sorted);
}

}  // namespace calderix::ecs
