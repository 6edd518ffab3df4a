// The checks and the request document of a Live Tail start: which log groups, streams and
// filter a session may ask CloudWatch for, and the log group ARN of a Lambda function.
// Pure functions of their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::logs {

struct LiveTailFilters {
  std::vector<std::string> log_group_arns;
  std::vector<std::string> log_stream_names;
  std::vector<std::string> log_stream_name_prefixes;
  std::optional<std::string> filter_pattern;
};

// None, or the sentence of the first failing check: 1 to 10 well-formed log group ARNs; names
// or prefixes, not both, and only within one group; at most 100 valid names or prefixes; a
// valid filter pattern.
std::optional<std::string> validate_live_tail_request(const LiveTailFilters& filters);

// At most 1,024 UTF-8 bytes and no control character but the tab. Blank patterns are valid
// (they are not sent).
bool is_valid_live_tail_filter_pattern(std::string_view pattern);

// "arn:aws:logs:us-east-1:123456789012:log-group:/aws/lambda/x" is well formed; an ARN ending
// in ":*" is not.
bool is_valid_live_tail_group_arn(std::string_view arn);

// The ARN of a function's log group in the function's partition, region and account, or none
// when the function ARN or the group name is not usable.
std::optional<std::string> lambda_log_group_arn(std::string_view function_arn, std::string_view log_group);

// The StartLiveTail parameters: the groups as given; names, prefixes and the (untrimmed)
// pattern only when they say something.
Json live_tail_params(const LiveTailFilters& filters);

}  // namespace calderix::logs
