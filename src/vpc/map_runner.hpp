// Running the network map's Logs Insights queries to their end inside the command: each query
// is read every 1.2 seconds and stopped when it is still open 90 seconds after it started; the
// four direction queries and the DNS lookup run together and are all awaited.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "aws/client.hpp"
#include "core/clock.hpp"
#include "core/runtime.hpp"
#include "vpc/map_rows.hpp"

namespace calderix::vpc {

// Every timing of the runner, with the clock that measures them.
struct NetworkQueryTimers {
  std::chrono::milliseconds poll{1200};
  std::chrono::milliseconds limit{90000};
  const Clock* clock = &system_clock();
  // The wait before each read; default: a timer of the runtime.
  std::function<Task<void>(std::chrono::milliseconds)> sleep;
};

inline constexpr std::size_t kNetworkQueryRowLimit = 5000;

inline constexpr const char* kQueryFormatText = "CloudWatch Logs could not run the network query for this log format.";
inline constexpr const char* kQueryTimeText = "The network query took longer than 90 seconds. Try a shorter time range.";

struct NetworkQueryResult {
  std::vector<Row> rows;
  double bytes_scanned = 0;
  bool truncated = false;
};

// A completed query's result, or the sentence of its failure.
struct QueryOutcome {
  std::optional<NetworkQueryResult> result;
  std::string failure;
  bool ok() const { return result.has_value(); }
};

// Where the VPC's Resolver query log goes: a log group, none, or the failure of the lookup.
struct ResolverLogState {
  enum class Kind { LogGroup, None, Failure };
  Kind kind = Kind::None;
  std::string text;  // the log group or the failure sentence
};

// The rows of a GetQueryResults answer: a pair without a name skipped, one without a value "",
// the last value of a repeated name kept.
std::vector<Row> insights_rows(const Json& answer);

Task<QueryOutcome> run_network_query(const aws::ServiceClient& logs, std::string log_group, std::string query,
                                     std::int64_t start, std::int64_t end, const NetworkQueryTimers& timers);

Task<std::optional<QueryOutcome>> run_dns_lookup(const aws::ServiceClient& logs, const ResolverLogState& resolver,
                                                 const std::vector<std::string>& addresses, std::int64_t start,
                                                 std::int64_t end, const NetworkQueryTimers& timers);

struct MapQueryOutcomes {
  std::vector<std::pair<std::string, QueryOutcome>> directions;  // in query order
  std::optional<QueryOutcome> dns;
};
Task<MapQueryOutcomes> run_map_queries(const aws::ServiceClient& logs, std::string flow_log_group,
                                       std::vector<DirectionQuery> queries, const ResolverLogState& resolver,
                                       const std::vector<std::string>& addresses, std::int64_t start, std::int64_t end,
                                       const NetworkQueryTimers& timers);

}  // namespace calderix::vpc
