/*
 * Checks a request for a log group's streams, sends it as a single call and reshapes the answer
 * into the page's object. The checks run before the client is built, so a refused argument never
 * loads the profile. Streams go through log_stream_from_aws one by one, where a missing or
 * mistyped time becomes null and does not fail the page.
 */
#include "logs/log_streams.hpp"

#include "core/errors.hpp"
#include "core/text/white_space.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_client.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::logs {

namespace {
constexpr int kStreamsPerPage = 50;
}  // namespace

std::optional<Json> log_stream_from_aws(const Json& stream) {
  Json name = text_field(stream, "logStreamName");
  if (!name.is_string()) return std::nullopt;
  Json info = Json::object();
  info["name"] = std::move(name);
  info["creationTime"] = integer_field(stream, "creationTime");
  info["firstEventTime"] = integer_field(stream, "firstEventTimestamp");
  info["lastEventTime"] = integer_field(stream, "lastEventTimestamp");
  info["lastIngestionTime"] = integer_field(stream, "lastIngestionTime");
  return info;
}

Task<Json> list_log_streams(std::string profile, std::string region, std::string log_group,
                            std::optional<std::string> prefix, std::optional<std::string> next_token,
                            aws::ConfigLoader base) {
  const std::string group(trim_whitespace(log_group));
  if (!is_valid_log_group_name(group)) throw UserError(kGroupNameInvalid);
  // An empty prefix means no narrowing; left in place, is_valid_log_stream_name would refuse it.
  if (prefix && prefix->empty()) prefix.reset();
  if (prefix && !is_valid_log_stream_name(*prefix)) throw UserError(kStreamPrefixInvalid);
  const auto token = validate_page_token(next_token);
  const LogsClient logs = co_await LogsClient::connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["logGroupName"] = group;
  params["limit"] = kStreamsPerPage;
  if (token) params["nextToken"] = *token;
  // DescribeLogStreams does not accept ordering by last event time together with a name prefix, so
  // a narrowed page comes in the service's default order, by name.
  if (prefix) {
    params["logStreamNamePrefix"] = *prefix;
  } else {
    params["orderBy"] = "LastEventTime";
    params["descending"] = true;
  }
  Json answer = co_await logs.call("DescribeLogStreams", std::move(params), actions::kListStreams);
  Json streams = Json::array();
  // The loop reads by reference into answer, which must stay alive until it ends. Nameless streams
  // are dropped, so a page can hold fewer rows than the service sent and still have a nextToken.
  for (const Json& s : array_field(answer, "logStreams")) {
    if (auto info = log_stream_from_aws(s)) streams.push_back(std::move(*info));
  }
  Json page = Json::object();
  page["streams"] = std::move(streams);
  page["nextToken"] = text_field(answer, "nextToken");
  co_return page;
}

}  // namespace calderix::logs
