// Reading ECS, CloudWatch Logs and CloudWatch answers into the records the pages get: optional
// texts and numbers by key, AWS times as whole milliseconds, bare names and revisions out of
// ARNs, and the name order of the cluster and service lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/json_fields.hpp"

namespace calderix::ecs {

using json::member;
using json::text;
// The text, or `fallback` when there is none.
std::string text_or(const Json& node, std::string_view key, std::string_view fallback);
// The text rule of platform versions and families: none when absent or empty.
std::optional<std::string> nonempty_text(const Json& node, std::string_view key);

// The member as a signed 32-bit integer; none when absent, fractional or out of range.
std::optional<std::int32_t> int32(const Json& node, std::string_view key);
// The member as a boolean; none when absent or not a boolean.
std::optional<bool> boolean(const Json& node, std::string_view key);

// The entries of an array member, in order; none when absent or not an array.
std::vector<const Json*> items(const Json& node, std::string_view key);

// An AWS time in epoch seconds (a JSON number, possibly with a fraction) as whole milliseconds,
// rounded down (also before 1970); none when absent, not a number or beyond the signed 64-bit
// millisecond range.
std::optional<std::int64_t> epoch_ms(const Json* value);
std::optional<std::int64_t> time_ms(const Json& node, std::string_view key);

// The text after the last "/" (the whole text when it has none).
std::string bare_name(std::string_view reference);

// The revision after the last ":" of a task-definition ARN: an unsigned 32-bit decimal with at
// most one leading "+"; none otherwise.
std::optional<std::uint32_t> revision_from_arn(std::string_view arn);

// Writes an optional value as JSON: the value, or null.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The texts of an array of strings (entries that are not strings are skipped); [] when absent.
Json text_list(const Json& node, std::string_view key);

// A {"name", "value"} record of the task and task-definition views.
Json name_value(std::string name, std::string value);

// Sorts records stably by their "name" member, compared after full Unicode lower-casing, byte by
// byte.
void sort_by_folded_name(std::vector<Json>& records);

}  // namespace calderix::ecs
