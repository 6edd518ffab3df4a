// Searching the events of one log group with FilterLogEvents: a page of matches, a token that
// continues the search and why the page ended. Oldest first follows CloudWatch's own order and
// token; newest first walks back from the end of the range in windows that adapt to how dense
// the matches are, and continues with a token of its own ("nf1:<cursor>:<window>", and, when a
// window could not be read to its end within one call's budget, ":<CloudWatch's token for that
// window, in hex>" so the next call resumes inside it instead of reading it again).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "lambda/insights_services.hpp"

namespace calderix::lambda {

struct LogSearchArgs {
  std::string profile;
  std::string region;
  std::string log_group;
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
  std::optional<std::string> filter_pattern;
  std::optional<std::string> request_id;
  std::optional<std::string> next_token;
  std::optional<std::uint32_t> limit;
  std::optional<std::vector<std::string>> log_stream_names;
  std::optional<std::string> log_stream_name_prefix;
  std::optional<bool> newest_first;
  std::optional<std::string> subject;
};

// The pattern sent to CloudWatch with the request ID added as a quoted term; a refusal throws.
std::string build_search_pattern(const std::string& pattern, const std::string& request_id);

struct StreamSelection {
  std::optional<std::vector<std::string>> names;
  std::optional<std::string> prefix;
};
// Throws the UserError of a refused selection.
StreamSelection check_stream_selection(const std::optional<std::vector<std::string>>& names,
                                       const std::optional<std::string>& prefix);

struct NewestFirstToken {
  std::int64_t cursor = 0;
  std::int64_t window = 0;
  std::optional<std::string> window_token;  // CloudWatch's token inside the window at the cursor
};
// Throws the UserError of an unusable token.
NewestFirstToken parse_newest_first_token(const std::string& token, std::int64_t start, std::int64_t end);
std::string newest_first_token_text(const NewestFirstToken& token);

// {events, nextToken, limited, partialScan, requestsMade, filterPattern}
Task<Json> search_lambda_logs(LogSearchArgs args, const Clock& clock = system_clock(),
                              InsightsConfigCache& cache = InsightsConfigCache::shared(),
                              aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
