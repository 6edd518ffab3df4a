/*
 * Starts CloudWatch Logs Insights queries, polls each until it ends and returns either its rows or
 * a sentence saying why there are none. run_map_queries makes one job per direction query and a
 * last one for DNS; each job that queries goes through run_network_query, which starts, waits,
 * reads and, past the deadline, stops. A call whose outcome is not ok becomes a failed
 * QueryOutcome, so the caller decides whether it ends the map.
 */
#include "vpc/map_runner.hpp"

#include "core/json/json_fields.hpp"
#include "ecs/ecs_texts.hpp"
#include "vpc/vpc_access.hpp"

namespace calderix::vpc {

namespace {

Task<void> pause(const NetworkQueryTimers& timers) {
  if (timers.sleep) {
    co_await timers.sleep(timers.poll);
  } else {
    co_await sleep_for(timers.poll);
  }
}

double scanned_bytes(const Json& answer) {
  const Json* stats = json::member(answer, "statistics");
  const Json* bytes = stats ? json::member(*stats, "bytesScanned") : nullptr;
  return bytes && bytes->is_number() ? bytes->get<double>() : 0.0;
}

QueryOutcome failed(std::string text) { return QueryOutcome{std::nullopt, std::move(text)}; }

}  // namespace

std::vector<Row> insights_rows(const Json& answer) {
  std::vector<Row> rows;
  for (const Json* row : json::entries(json::member(answer, "results"))) {
    Row r;
    for (const Json* pair : json::entries(row)) {
      auto field = json::text(*pair, "field");
      if (!field) continue;
      r[*field] = json::text(*pair, "value").value_or("");
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

Task<QueryOutcome> run_network_query(const aws::ServiceClient& logs, std::string log_group, std::string query,
                                     std::int64_t start, std::int64_t end, const NetworkQueryTimers& timers) {
  Json params = Json::object();
  params["logGroupName"] = log_group;
  params["startTime"] = start;
  params["endTime"] = end;
  params["queryString"] = query;
  params["limit"] = kNetworkQueryRowLimit;
  CallOutcome started = co_await try_call(logs, "StartQuery", std::move(params));
  if (!started.ok()) co_return failed(ecs::ecs_failure_text("start a Logs Insights query", started.failure));
  const std::string id = json::text(started.value, "queryId").value_or("");
  // Counted on the steady clock from the moment StartQuery has answered, so a change of the wall
  // clock neither shortens nor extends the wait.
  const auto deadline = timers.clock->steady_now() + timers.limit;
  for (;;) {
    co_await pause(timers);
    Json read = Json::object();
    read["queryId"] = id;
    CallOutcome answer = co_await try_call(logs, "GetQueryResults", std::move(read));
    if (!answer.ok()) co_return failed(ecs::ecs_failure_text("read Logs Insights results", answer.failure));
    const std::string status = json::text(answer.value, "status").value_or("");
    if (status == "Complete") {
      NetworkQueryResult result;
      result.rows = insights_rows(answer.value);
      result.bytes_scanned = scanned_bytes(answer.value);
      // A result of exactly 5000 rows counts as truncated, because it cannot be told from one cut
      // at the limit; 4999 rows do not.
      result.truncated = result.rows.size() >= kNetworkQueryRowLimit;
      co_return QueryOutcome{std::move(result), {}};
    }
    if (status == "Failed" || status == "Cancelled" || status == "Timeout") co_return failed(kQueryFormatText);
    // Checked only after a read, so a query that this read finds complete is still accepted
    // although the deadline has passed.
    if (timers.clock->steady_now() > deadline) break;
  }
  // The answer to StopQuery is ignored: the outcome is the time limit sentence either way.
  Json stop = Json::object();
  stop["queryId"] = id;
  (void)co_await try_call(logs, "StopQuery", std::move(stop));
  co_return failed(kQueryTimeText);
}

Task<std::optional<QueryOutcome>> run_dns_lookup(const aws::ServiceClient& logs, const ResolverLogState& resolver,
                                                 const std::vector<std::string>& addresses, std::int64_t start,
                                                 std::int64_t end, const NetworkQueryTimers& timers) {
  // No value means that no query was run, which callers keep apart from a query that ran and
  // failed.
  if (resolver.kind != ResolverLogState::Kind::LogGroup) co_return std::nullopt;
  co_return co_await run_network_query(logs, resolver.text, dns_lookup_query(addresses), start, end, timers);
}

Task<MapQueryOutcomes> run_map_queries(const aws::ServiceClient& logs, std::string flow_log_group,
                                       std::vector<DirectionQuery> queries, const ResolverLogState& resolver,
                                       const std::vector<std::string>& addresses, std::int64_t start, std::int64_t end,
                                       const NetworkQueryTimers& timers) {
  std::vector<std::function<Task<std::optional<QueryOutcome>>()>> jobs;
  for (const DirectionQuery& q : queries) {
    // The query text is copied into the job; the other captures are references, valid because the
    // jobs are awaited below, before this coroutine ends.
    jobs.push_back([&, text = q.text]() -> Task<std::optional<QueryOutcome>> {
      co_return co_await run_network_query(logs, flow_log_group, text, start, end, timers);
    });
  }
  jobs.push_back([&]() { return run_dns_lookup(logs, resolver, addresses, start, end, timers); });
  auto outcomes = co_await all_in_order(std::move(jobs));
  MapQueryOutcomes out;
  // Outcomes are read by job order: with four queries, indexes 0 to 3 are the directions and the
  // last is DNS. The dereference holds because a direction job returns a value even on failure.
  for (std::size_t i = 0; i < queries.size(); ++i) out.directions.emplace_back(queries[i].name, std::move(*outcomes[i]));
  out.dns = std::move(outcomes.back());
  co_return out;
}

}  // namespace calderix::vpc
