/*
 * Turns notification rules, subscription filter policies and event patterns into key conditions,
 * then intersects those conditions with a notification's prefix and suffix. read_filter_policy and
 * match_rule_pattern both hand the key part of their JSON to read_key_conditions, and the
 * resulting FilterReading is what narrow_key_ranges works from. A construct that can't be read
 * yields a reading without conditions, so the range stays as broad as the notification's own
 * filter and a note says why. No state is kept between calls.
 */
#include "s3/mappings/key_filters.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "core/json/json_reader.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::s3::mappings {

namespace {

constexpr std::string_view kAttributesNote =
    "Filter policy applies to message attributes; S3 event notifications carry none, so this subscription may "
    "receive nothing.";
constexpr std::string_view kNotJsonNote = "Filter policy is not valid JSON.";
constexpr std::string_view kOrNote = "Filter policy uses $or, which is not interpreted.";

// Conditions stay absent here, which narrow_key_ranges takes as no limit; an empty list would
// instead drop every range.
FilterReading uninterpreted_reading(std::string note) {
  FilterReading r;
  r.notes.push_back(std::move(note));
  r.interpreted = false;
  return r;
}

std::optional<Json> parse_text(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The member at a path of object keys, only through objects.
const Json* member_path(const Json& root, std::initializer_list<std::string_view> path) {
  const Json* at = &root;
  for (std::string_view key : path) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(std::string(key));
    if (it == at->end()) return nullptr;
    // The result points into root, so the document must outlive it.
    at = &*it;
  }
  return at;
}

// Sorting keeps the notes, and the key named in them, independent of the order in which the JSON
// type stores its members.
std::vector<std::string> sorted_keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Searches at every depth, through arrays as well, since $or may sit below a nested key.
bool policy_uses_or(const Json& value) {
  if (value.is_object()) {
    if (value.contains("$or")) return true;
    for (const Json& member : value) {
      if (policy_uses_or(member)) return true;
    }
  } else if (value.is_array()) {
    for (const Json& element : value) {
      if (policy_uses_or(element)) return true;
    }
  }
  return false;
}

// Records the dotted path of each value that is not an object; an array counts as one leaf and an
// empty object adds nothing. A policy on the bucket name gives Records.s3.bucket.name.
void collect_match_paths(const Json& value, const std::string& path, std::vector<std::string>& out) {
  if (!value.is_object()) {
    out.push_back(path);
    return;
  }
  for (const std::string& key : sorted_keys(value)) {
    const std::string child = path.empty() ? key : fmt::format("{}.{}", path, key);
    // read_filter_policy turns this member into key conditions, so only the other fields are
    // reported.
    if (child == "Records.s3.object.key") continue;
    collect_match_paths(value[key], child, out);
  }
}

}  // namespace

std::pair<std::string, std::string> notification_key_filter(const std::vector<FilterRule>& rules) {
  std::pair<std::string, std::string> out;
  for (const FilterRule& rule : rules) {
    if (!rule.name) continue;
    const std::string name = ascii_lower(*rule.name);
    // A rule without a value counts as an empty filter, which fits every key, and still replaces
    // an earlier rule of the same name.
    if (name == "prefix") out.first = rule.value.value_or("");
    if (name == "suffix") out.second = rule.value.value_or("");
  }
  return out;
}

std::vector<std::string> json_string_list(const Json& value) {
  std::vector<std::string> out;
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
  } else if (value.is_array()) {
    for (const Json& e : value) {
      if (e.is_string()) out.push_back(e.get<std::string>());
    }
  }
  return out;
}

std::string decode_filter_value(std::string_view text, bool plus_is_space) {
  std::string step(text);
  // Must come before percent decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
  // b+c".
  if (plus_is_space) std::replace(step.begin(), step.end(), '+', ' ');
  std::string decoded = percent_decode(step);
  return is_valid_utf8(decoded) ? decoded : step;
}

// The elements are alternatives, so one that can't be read discards the conditions gathered so
// far; keeping only the others would hide keys that the unread one lets through. A single value is
// treated as a list of one, and an empty array gives a present but empty list.
FilterReading read_key_conditions(const Json& value, bool plus_is_space) {
  std::vector<const Json*> elements;
  if (value.is_array()) {
    for (const Json& e : value) elements.push_back(&e);
  } else {
    elements.push_back(&value);
  }
  std::vector<KeyCondition> conditions;
  for (const Json* e : elements) {
    std::string offending;
    if (e->is_string()) {
      conditions.push_back({KeyCondition::Kind::Exact, decode_filter_value(e->get<std::string>(), plus_is_space)});
      continue;
    }
    if (e->is_object() && !e->empty()) {
      const auto keys = sorted_keys(*e);
      const Json& only = e->begin().value();
      // keys[0] and the first value surely belong to the same member only when there is exactly
      // one, which the size test ensures.
      if (e->size() == 1 && (keys[0] == "prefix" || keys[0] == "suffix") && only.is_string()) {
        conditions.push_back({keys[0] == "prefix" ? KeyCondition::Kind::Prefix : KeyCondition::Kind::Suffix,
                              decode_filter_value(only.get<std::string>(), plus_is_space)});
        continue;
      }
      offending = keys[0];
    } else {
      offending = "value";
    }
    return uninterpreted_reading(fmt::format(
        "Key filter uses \u201c{}\u201d, which is not interpreted; showing the broader notification prefix.", offending));
  }
  FilterReading r;
  r.conditions = std::move(conditions);
  return r;
}

FilterReading read_filter_policy(const std::optional<std::string>& policy, const std::optional<std::string>& scope) {
  if (!policy || trim_whitespace(*policy).empty()) return {};
  // SNS applies a policy to message attributes unless told otherwise, so an absent scope takes
  // this branch too.
  if (scope != "MessageBody") return uninterpreted_reading(std::string(kAttributesNote));
  auto doc = parse_text(*policy);
  if (!doc) return uninterpreted_reading(std::string(kNotJsonNote));
  // With $or the key may be just one of several ways to match, so limiting the range by it could
  // hide events that pass.
  if (policy_uses_or(*doc)) return uninterpreted_reading(std::string(kOrNote));
  FilterReading reading;
  if (const Json* key = member_path(*doc, {"Records", "s3", "object", "key"})) {
    // S3 notifications carry the object key URL-encoded with a plus for a space, so policy values
    // are decoded in that form.
    reading = read_key_conditions(*key, true);
  }
  std::vector<std::string> paths;
  // A key range can't express the other fields, so they are only named in a note and leave the
  // conditions and the interpreted flag alone.
  if (doc->is_object()) collect_match_paths(*doc, "", paths);
  if (!paths.empty()) {
    std::string joined;
    for (const std::string& p : paths) joined += (joined.empty() ? "" : ", ") + p;
    reading.notes.push_back(fmt::format("Filter policy also matches on {}.", joined));
  }
  return reading;
}

// Each condition gives at most one range, its overlap with the notification's filter. Equal or
// overlapping ranges are not merged, and the result is empty when no condition overlaps.
std::vector<KeyRange> narrow_key_ranges(std::string_view prefix, std::string_view suffix, const FilterReading& reading) {
  if (!reading.conditions) return {KeyRange{std::string(prefix), std::string(suffix), std::nullopt}};
  std::vector<KeyRange> out;
  for (const KeyCondition& c : *reading.conditions) {
    const std::string_view t = c.text;
    switch (c.kind) {
      case KeyCondition::Kind::Prefix:
        // Two prefixes overlap only when one begins the other, and the longer one wins: images/
        // with images/2024/ gives images/2024/, while images/ with logs/ gives nothing.
        if (t.starts_with(prefix)) out.push_back({c.text, std::string(suffix), std::nullopt});
        else if (prefix.starts_with(t)) out.push_back({std::string(prefix), std::string(suffix), std::nullopt});
        break;
      case KeyCondition::Kind::Suffix:
        // The same test from the end of the key: .jpg with _thumb.jpg keeps _thumb.jpg.
        if (t.ends_with(suffix)) out.push_back({std::string(prefix), c.text, std::nullopt});
        else if (suffix.ends_with(t)) out.push_back({std::string(prefix), std::string(suffix), std::nullopt});
        break;
      case KeyCondition::Kind::Exact:
        if (t.starts_with(prefix) && t.ends_with(suffix)) {
          // The whole key is stored as the prefix, so the note is what tells it from a range of
          // keys that start with that text.
          out.push_back({c.text, std::string(), fmt::format("Exact key {}", c.text)});
        }
        break;
    }
  }
  return out;
}

std::string key_condition_text(const KeyCondition& condition) {
  switch (condition.kind) {
    case KeyCondition::Kind::Prefix: return fmt::format("key prefix {}", condition.text);
    case KeyCondition::Kind::Suffix: return fmt::format("key suffix {}", condition.text);
    case KeyCondition::Kind::Exact: break;
  }
  return fmt::format("key {}", condition.text);
}

std::optional<RulePatternMatch> match_rule_pattern(std::string_view pattern, std::string_view bucket) {
  auto doc = parse_text(pattern);
  if (!doc || !doc->is_object()) return std::nullopt;
  const Json* source = member_path(*doc, {"source"});
  if (!source) return std::nullopt;
  const auto sources = json_string_list(*source);
  // Only strings in the source count; json_string_list drops other elements.
  if (std::find(sources.begin(), sources.end(), "aws.s3") == sources.end()) return std::nullopt;

  RulePatternMatch match;
  if (const Json* names = member_path(*doc, {"detail", "bucket", "name"})) {
    std::vector<const Json*> elements;
    if (names->is_array()) {
      for (const Json& e : *names) elements.push_back(&e);
    } else {
      elements.push_back(names);
    }
    // One fitting element is enough, either the exact name or an object whose prefix begins it. An
    // object without a prefix string counts as no hit.
    const bool hit = std::any_of(elements.begin(), elements.end(), [&](const Json* e) {
      if (e->is_string()) return e->get_ref<const std::string&>() == bucket;
      if (e->is_object()) {
        auto p = e->find("prefix");
        return p != e->end() && p->is_string() && bucket.starts_with(p->get_ref<const std::string&>());
      }
      return false;
    });
    if (!hit) return std::nullopt;
  } else {
    match.any_bucket = true;
  }
  if (const Json* types = member_path(*doc, {"detail-type"})) match.events = json_string_list(*types);
  if (match.events.empty()) match.events = {"Any S3 event"};
  if (const Json* key = member_path(*doc, {"detail", "object", "key"})) match.reading = read_key_conditions(*key, false);
  // Has to follow the key reading, whose assignment replaces match.reading together with its
  // notes.
  if (match.any_bucket) match.reading.notes.push_back("Rule matches S3 events from every bucket.");
  return match;
}

}  // namespace calderix::s3::mappings
