/*
 * Lists CloudWatch log groups a page at a time and looks up a single group by its exact name. Both
 * paths check their input before connecting, so a bad request fails without reaching AWS, then
 * call DescribeLogGroups and reshape each group through log_group_from_aws.
 */
#include "logs/log_groups.hpp"

#include "core/errors.hpp"
#include "core/text/white_space.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_client.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::logs {

namespace {

constexpr int kGroupsPerPage = 50;
constexpr int kExactLookupLimit = 5;

// Makes absent and blank text the same, so a blank prefix next to a real pattern is a pattern
// search and not a conflict.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t(trim_whitespace(*text));
  if (t.empty()) return std::nullopt;
  return t;
}

// The arn without its trailing ":*" suffixes.
std::string group_arn(const Json& group) {
  // logGroupArn is preferred because it comes without the ":*" suffix that arn carries. With only
  // "arn:aws:logs:us-east-1:123456789012:log-group:x:*" the result ends in "log-group:x"; with
  // neither field it is empty.
  Json arn = text_field(group, "logGroupArn");
  if (arn.is_string()) return arn.get<std::string>();
  arn = text_field(group, "arn");
  if (!arn.is_string()) return {};
  std::string text = arn.get<std::string>();
  while (text.ends_with(":*")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

// Neither text given yields monostate, which lists all groups. The variant holds one alternative
// at a time, so the request can't carry both a prefix and a pattern.
LogGroupSearch parse_log_group_search(const std::optional<std::string>& prefix,
                                      const std::optional<std::string>& pattern) {
  auto p = trimmed_text(prefix);
  auto q = trimmed_text(pattern);
  if (p && q) throw UserError(kSearchBoth);
  if (p) {
    if (!is_valid_log_group_name(*p)) throw UserError(kSearchNameRule);
    return LogGroupPrefix{std::move(*p)};
  }
  if (q) {
    if (!is_valid_log_group_name(*q)) throw UserError(kSearchNameRule);
    return LogGroupPattern{std::move(*q)};
  }
  return std::monostate{};
}

// None when the group has no name, since callers identify a group by it.
std::optional<Json> log_group_from_aws(const Json& group) {
  Json name = text_field(group, "logGroupName");
  if (!name.is_string()) return std::nullopt;
  Json info = Json::object();
  info["name"] = std::move(name);
  info["arn"] = group_arn(group);
  info["creationTime"] = integer_field(group, "creationTime");
  info["storedBytes"] = integer_field(group, "storedBytes");
  info["retentionDays"] = integer_field(group, "retentionInDays");
  info["logGroupClass"] = text_field(group, "logGroupClass");
  info["kmsKeyId"] = text_field(group, "kmsKeyId");
  return info;
}

Task<Json> list_log_groups(std::string profile, std::string region, std::optional<std::string> prefix,
                           std::optional<std::string> pattern, std::optional<std::string> next_token,
                           aws::ConfigLoader base) {
  const LogGroupSearch search = parse_log_group_search(prefix, pattern);
  const auto token = validate_page_token(next_token);
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["limit"] = kGroupsPerPage;
  if (token) params["nextToken"] = *token;
  if (auto* p = std::get_if<LogGroupPrefix>(&search)) params["logGroupNamePrefix"] = p->text;
  if (auto* p = std::get_if<LogGroupPattern>(&search)) params["logGroupNamePattern"] = p->text;
  Json answer = co_await logs.call("DescribeLogGroups", std::move(params), actions::kListGroups);
  Json groups = Json::array();
  // Nameless groups are dropped, so a page may hold fewer groups than AWS sent; whether more
  // follow is told by nextToken, not by the count.
  for (const Json& g : array_field(answer, "logGroups")) {
    if (auto info = log_group_from_aws(g)) groups.push_back(std::move(*info));
  }
  Json page = Json::object();
  page["groups"] = std::move(groups);
  page["nextToken"] = text_field(answer, "nextToken");
  // AWS answers a pattern search with only some of each group's fields, so the flag tells the page
  // that missing values there don't mean unset ones.
  page["partialFields"] = std::holds_alternative<LogGroupPattern>(search);
  page["region"] = logs.client().region();  // the region used, so the page can name it
  co_return page;
}

Task<Json> describe_log_group(std::string profile, std::string region, std::string name, aws::ConfigLoader base) {
  const std::string wanted(trim_whitespace(name));
  if (!is_valid_log_group_name(wanted)) throw UserError(kGroupNameInvalid);
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["logGroupNamePrefix"] = wanted;
  // A few results are enough: DescribeLogGroups sorts by name, and the wanted name sorts ahead of
  // every longer name that begins with it.
  params["limit"] = kExactLookupLimit;
  Json answer = co_await logs.call("DescribeLogGroups", std::move(params), actions::kReadGroup);
  for (const Json& g : array_field(answer, "logGroups")) {
    auto info = log_group_from_aws(g);
    // The prefix also matches longer names: a lookup of "/aws/lambda/x" may bring "/aws/lambda/xy"
    // too, so only an equal name is accepted. If none is equal, the user gets the not-found error.
    if (info && (*info)["name"] == wanted) co_return std::move(*info);
  }
  throw UserError(kGroupNotFound);
}

}  // namespace calderix::logs
