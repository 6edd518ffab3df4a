/*
 * Turns a Base64 JSON object into sorted name and value pairs, giving an empty array instead of an
 * error when a step fails.
 */
#include "kafka/topic_configs.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::kafka {

Json parse_topic_configs(std::string_view base64) {
  Json out = Json::array();
  auto bytes = decode_base64_strict(base64);
  if (!bytes) return out;
  auto repaired = repair_utf8(*bytes);
  auto text = trim_whitespace(repaired);
  // The final false makes bad JSON come back as a discarded value instead of an exception.
  Json object = Json::parse(text.begin(), text.end(), nullptr, false);
  if (object.is_discarded() || !object.is_object()) return out;
  // Values become text: the number 7 and the string "7" both end as "7".
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto it = object.begin(); it != object.end(); ++it)
    pairs.emplace_back(it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
  std::stable_sort(pairs.begin(), pairs.end());
  for (auto& [name, value] : pairs) out.push_back(Json::array({name, value}));
  return out;
}

}  // namespace calderix::kafka
