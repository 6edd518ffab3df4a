// Finding log groups: one page of them, narrowed by a name prefix or a name pattern, and one
// log group by its exact name. Each call reads DescribeLogGroups once and keeps nothing.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::logs {

struct LogGroupPrefix {
  std::string text;
};
struct LogGroupPattern {
  std::string text;
};
using LogGroupSearch = std::variant<std::monostate, LogGroupPrefix, LogGroupPattern>;

// The narrowing of a list: both texts trimmed, blank ones absent; both present or a name that
// breaks is_valid_log_group_name throw the UserError of that case.
LogGroupSearch parse_log_group_search(const std::optional<std::string>& prefix,
                                      const std::optional<std::string>& pattern);

// One log group of a DescribeLogGroups answer as the page sees it, or none when it has no name.
std::optional<Json> log_group_from_aws(const Json& group);

// {groups, nextToken, partialFields}
Task<Json> list_log_groups(std::string profile, std::string region, std::optional<std::string> prefix,
                           std::optional<std::string> pattern, std::optional<std::string> next_token,
                           aws::ConfigLoader base = aws::new_config_loader());
// The one group whose name is exactly the trimmed name.
Task<Json> describe_log_group(std::string profile, std::string region, std::string name,
                              aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::logs
