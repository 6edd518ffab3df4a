/*
 * Checks a Live Tail request and builds its parameters. Validation returns the first failing rule
 * as a sentence, and live_tail_params does no checks itself, so it expects filters that have
 * already passed. Both ARN functions share one splitter, whose pieces are views into the caller's
 * string and must not outlive it.
 */
#include "logs/live_tail_request.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "core/text/white_space.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_texts.hpp"

namespace calderix::logs {

namespace {

constexpr std::size_t kMaxTailGroups = 10;
constexpr std::size_t kMaxTailStreams = 100;
constexpr std::size_t kMaxTailPatternBytes = 1024;

// Splits at ":" into at most `parts` pieces; the last keeps any further ":".
std::vector<std::string_view> split_tail_arn(std::string_view arn, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const auto colon = arn.find(':');
    if (colon == std::string_view::npos) break;
    out.push_back(arn.substr(0, colon));
    arn.remove_prefix(colon + 1);
  }
  out.push_back(arn);
  return out;
}

// Neither ":" nor "*" is allowed, which is what makes the ARN check refuse a trailing ":*".
bool is_group_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

// Serves names and prefixes alike; an empty list passes.
bool all_valid_streams(const std::vector<std::string>& names) {
  return names.size() <= kMaxTailStreams &&
         std::all_of(names.begin(), names.end(), [](const std::string& n) { return is_valid_log_stream_name(n); });
}

}  // namespace

bool is_valid_live_tail_group_arn(std::string_view arn) {
  // Seven parts put everything after "log-group:" into the last one. For
  // "arn:aws:logs:us-east-1:123456789012:log-group:x:*" that is "x:*", which fails the character
  // check below.
  const auto p = split_tail_arn(arn, 7);
  if (p.size() != 7 || p[0] != "arn" || p[1].size() < 3 || !p[1].starts_with("aws") || p[2] != "logs" ||
      p[3].empty() || p[5] != "log-group") {
    return false;
  }
  if (p[4].size() != 12 || !std::all_of(p[4].begin(), p[4].end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return !p[6].empty() && p[6].size() <= 512 && std::all_of(p[6].begin(), p[6].end(), is_group_name_char);
}

bool is_valid_live_tail_filter_pattern(std::string_view pattern) {
  if (pattern.size() > kMaxTailPatternBytes) return false;
  // Tabs are removed from a copy so that they don't count as control characters; the size check
  // above still counts them.
  std::string without_tabs(pattern);
  std::erase(without_tabs, '\t');
  return !has_control_character(without_tabs);
}

// The order decides which sentence the user sees: two groups with both names and prefixes get the
// names-or-prefixes sentence, not the one-group sentence.
std::optional<std::string> validate_live_tail_request(const LiveTailFilters& f) {
  if (f.log_group_arns.empty() || f.log_group_arns.size() > kMaxTailGroups) return std::string(kTailGroupCount);
  for (const auto& arn : f.log_group_arns) {
    if (!is_valid_live_tail_group_arn(arn)) return std::string(kTailGroupArns);
  }
  if (!f.log_stream_names.empty() && !f.log_stream_name_prefixes.empty()) return std::string(kTailNamesOrPrefixes);
  if ((!f.log_stream_names.empty() || !f.log_stream_name_prefixes.empty()) && f.log_group_arns.size() != 1) {
    return std::string(kTailStreamsOneGroup);
  }
  if (!all_valid_streams(f.log_stream_names)) return std::string(kTailStreamNames);
  if (!all_valid_streams(f.log_stream_name_prefixes)) return std::string(kTailStreamPrefixes);
  if (f.filter_pattern && !is_valid_live_tail_filter_pattern(*f.filter_pattern)) return std::string(kTailPattern);
  return std::nullopt;
}

// A version or alias after the function name, as in "function:x:3", stays in the last part and is
// not used, since the group name comes from the caller. That name is only checked for being empty
// here; is_valid_live_tail_group_arn looks at its characters.
std::optional<std::string> lambda_log_group_arn(std::string_view function_arn, std::string_view log_group) {
  const auto p = split_tail_arn(function_arn, 7);
  if (p.size() != 7 || p[0] != "arn" || p[1].empty() || p[2] != "lambda" || p[3].empty() || p[4].empty() ||
      p[5] != "function" || p[6].empty() || log_group.empty()) {
    return std::nullopt;
  }
  return "arn:" + std::string(p[1]) + ":logs:" + std::string(p[3]) + ":" + std::string(p[4]) + ":log-group:" +
         std::string(log_group);
}

Json live_tail_params(const LiveTailFilters& f) {
  Json params = Json::object();
  params["logGroupIdentifiers"] = f.log_group_arns;
  if (!f.log_stream_names.empty()) params["logStreamNames"] = f.log_stream_names;
  if (!f.log_stream_name_prefixes.empty()) params["logStreamNamePrefixes"] = f.log_stream_name_prefixes;
  // Trimming only decides whether the pattern is sent. " error " goes out with its spaces, while a
  // blank one is left out.
  if (f.filter_pattern && !trim_whitespace(*f.filter_pattern).empty()) params["logEventFilterPattern"] = *f.filter_pattern;
  return params;
}

}  // namespace calderix::logs
