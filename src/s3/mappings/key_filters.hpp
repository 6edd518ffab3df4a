// The filters a bucket event passes on its way: the key prefix and suffix of a notification,
// the filter policy of an SNS subscription and the event pattern of an EventBridge rule.
// What can be read becomes key conditions that narrow the notification's key range; what
// cannot is said in a note and marks the route as not interpreted. Nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::s3::mappings {

struct KeyCondition {
  enum class Kind { Prefix, Suffix, Exact } kind;
  std::string text;
  bool operator==(const KeyCondition&) const = default;
};

struct FilterReading {
  std::vector<std::string> notes;
  // Absent: no key limit. Present and empty: no key passes.
  std::optional<std::vector<KeyCondition>> conditions;
  bool interpreted = true;
};

struct KeyRange {
  std::string prefix;
  std::string suffix;
  std::optional<std::string> note;
  bool operator==(const KeyRange&) const = default;
};

// One filter rule of a notification's key filter, as S3 lists it.
struct FilterRule {
  std::optional<std::string> name;
  std::optional<std::string> value;
};

// The prefix and suffix of a notification's rules ("prefix"/"suffix" in any letter case; the
// later rule of a name wins).
std::pair<std::string, std::string> notification_key_filter(const std::vector<FilterRule>& rules);

// A string as a list of one, the strings of an array, else nothing.
std::vector<std::string> json_string_list(const Json& value);

// "%XY" decoded (and "+" as a space when plus_is_space) when the result is UTF-8.
std::string decode_filter_value(std::string_view text, bool plus_is_space);

FilterReading read_key_conditions(const Json& value, bool plus_is_space);
FilterReading read_filter_policy(const std::optional<std::string>& policy, const std::optional<std::string>& scope);
std::vector<KeyRange> narrow_key_ranges(std::string_view prefix, std::string_view suffix, const FilterReading& reading);

// "key prefix x", "key suffix x" or "key x".
std::string key_condition_text(const KeyCondition& condition);

struct RulePatternMatch {
  std::vector<std::string> events;
  FilterReading reading;
  bool any_bucket = false;
};

// Whether an EventBridge pattern catches the bucket's S3 events, and how.
std::optional<RulePatternMatch> match_rule_pattern(std::string_view pattern, std::string_view bucket);

}  // namespace calderix::s3::mappings
