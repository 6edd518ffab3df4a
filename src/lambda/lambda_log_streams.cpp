/*
 * Answers requests for a log group's streams or one stream's events from a short-lived cache, and
 * otherwise asks CloudWatch Logs, reshapes and sorts the answer, stores it and returns it. A
 * forced refresh skips only the lookup, so its answer still replaces the cached one. The two maps
 * have a mutex each, held for a single lookup or store and not across a co_await. Two callers that
 * miss at the same moment therefore both ask AWS, and the later store wins.
 */
#include "lambda/lambda_log_streams.hpp"

#include <algorithm>
#include <vector>

#include "aws/error_text.hpp"
#include "core/errors.hpp"
#include "logs/log_streams.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::lambda {

namespace {
constexpr int kRecentStreams = 20;
constexpr int kNewestEvents = 200;

// A stream whose time is not an integer counts as 0, which puts it at the end of the newest-first
// list.
std::int64_t int_or_zero(const Json& v) { return v.is_number_integer() ? v.get<std::int64_t>() : 0; }
}  // namespace

// Serves both maps; the caller must pass the mutex that guards the map it passes.
template <class Key>
std::optional<Json> LambdaLogCacheState::lookup(std::mutex& mu, std::map<Key, std::pair<Stamp, Json>>& map,
                                                const Key& key) {
  std::lock_guard lock(mu);
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  // A stamp later than now counts as age zero. An entry aged 29 seconds is still served, one aged
  // exactly 30 is erased.
  const auto age = std::max(clock_.steady_now() - it->second.first, std::chrono::steady_clock::duration::zero());
  if (age >= kFreshFor) {
    map.erase(it);
    return std::nullopt;
  }
  return it->second.second;
}

std::optional<Json> LambdaLogCacheState::lookup_log_streams(const std::string& profile, const std::string& group) {
  return lookup(streams_mu_, streams_, std::make_tuple(profile, group));
}

std::optional<Json> LambdaLogCacheState::lookup_log_events(const std::string& profile, const std::string& group,
                                                           const std::string& stream) {
  return lookup(events_mu_, events_, std::make_tuple(profile, group, stream));
}

void LambdaLogCacheState::store_log_streams(const std::string& profile, const std::string& group, Json streams) {
  std::lock_guard lock(streams_mu_);
  // The stamp is taken when the answer is stored, so the 30 seconds do not include the time AWS
  // took to reply.
  streams_[std::make_tuple(profile, group)] = {clock_.steady_now(), std::move(streams)};
}

void LambdaLogCacheState::store_log_events(const std::string& profile, const std::string& group,
                                           const std::string& stream, Json events) {
  std::lock_guard lock(events_mu_);
  events_[std::make_tuple(profile, group, stream)] = {clock_.steady_now(), std::move(events)};
}

Task<Json> list_lambda_log_streams(aws::AwsProfileClientState& clients, LambdaLogCacheState& cache, std::string profile,
                                   std::string log_group, bool force_refresh, aws::ConfigLoader base) {
  if (!force_refresh) {
    if (auto cached = cache.lookup_log_streams(profile, log_group)) co_return Json{{"streams", std::move(*cached)}};
  }
  const aws::ProfileClients pc = co_await aws::profile_clients(clients, profile, std::move(base));
  // The limit is applied after AWS has ordered the streams, so ordering by last event, descending,
  // is what makes these 20 the newest ones.
  Json params = {{"logGroupName", log_group}, {"orderBy", "LastEventTime"}, {"descending", true}, {"limit", kRecentStreams}};
  Json answer;
  try {
    answer = co_await pc.logs->call("DescribeLogStreams", std::move(params));
  } catch (const aws::AwsError& e) {
    // Lambda normally creates the log group on the first run, so a missing group reads as no
    // streams. This empty list is not stored, and the next call asks AWS again.
    if (e.code() == "ResourceNotFoundException") co_return Json{{"streams", Json::array()}};
    throw UserError(aws::profile_aws_error_text(profile, "list Lambda log streams", e));
  }
  std::vector<Json> streams;
  for (const Json& s : logs::array_field(answer, "logStreams")) {
    if (auto info = logs::log_stream_from_aws(s)) streams.push_back(std::move(*info));
  }
  std::stable_sort(streams.begin(), streams.end(), [](const Json& a, const Json& b) {
    return int_or_zero(a["lastEventTime"]) > int_or_zero(b["lastEventTime"]);
  });
  Json list(std::move(streams));
  // The cache gets its copy before the list is moved into the answer; the other order would store
  // a moved-from value.
  cache.store_log_streams(profile, log_group, list);
  co_return Json{{"streams", std::move(list)}};
}

Task<Json> get_lambda_log_stream(aws::AwsProfileClientState& clients, LambdaLogCacheState& cache, std::string profile,
                                 std::string log_group, std::string log_stream, bool force_refresh,
                                 aws::ConfigLoader base) {
  if (!force_refresh) {
    if (auto cached = cache.lookup_log_events(profile, log_group, log_stream)) {
      co_return Json{{"records", std::move(*cached)}};
    }
  }
  const aws::ProfileClients pc = co_await aws::profile_clients(clients, profile, std::move(base));
  Json params = {{"logGroupName", log_group}, {"logStreamName", log_stream}, {"limit", kNewestEvents}, {"startFromHead", false}};
  Json answer;
  try {
    answer = co_await pc.logs->call("GetLogEvents", std::move(params));
  } catch (const aws::AwsError& e) {
    // Unlike in the stream list, a missing group or stream is an error here.
    throw UserError(aws::profile_aws_error_text(profile, "load Lambda log stream", e));
  }
  std::vector<Json> records;
  for (const Json& e : logs::array_field(answer, "events")) {
    Json timestamp = logs::integer_field(e, "timestamp");
    Json message = logs::text_field(e, "message");
    // The sort below reads both times as integers, so an event without a timestamp is dropped and
    // a missing ingestion time becomes 0.
    if (timestamp.is_null() || !message.is_string()) continue;
    Json ingestion = logs::integer_field(e, "ingestionTime");
    Json r = Json::object();
    r["timestamp"] = std::move(timestamp);
    r["ingestionTime"] = ingestion.is_null() ? Json(0) : ingestion;
    r["logStreamName"] = log_stream;
    r["message"] = std::move(message);
    records.push_back(std::move(r));
  }
  std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
    // Events of the same millisecond go by ingestion time: (1000, 7), (1000, 5), (900, 9) become
    // (900, 9), (1000, 5), (1000, 7). Full ties keep the order received.
    const auto ta = a["timestamp"].get<std::int64_t>(), tb = b["timestamp"].get<std::int64_t>();
    if (ta != tb) return ta < tb;
    return a["ingestionTime"].get<std::int64_t>() < b["ingestionTime"].get<std::int64_t>();
  });
  Json list(std::move(records));
  cache.store_log_events(profile, log_group, log_stream, list);
  co_return Json{{"records", std::move(list)}};
}

}  // namespace calderix::lambda
