/*
 * Answers two requests: what a database consists of, read from RDS, and its metric series, read
 * from CloudWatch. Both check the caller's input first, so refused input throws before a client is
 * built; then they build a client for the profile and region and make their calls, following paged
 * answers up to a fixed number of pages. Failures of those calls pass through one wrapper that
 * turns them into a UserError. The metric catalogue is the shared table that decides which names
 * are accepted and which statistic each one gets.
 */
#include "postgres/rds/rds_metrics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_fields.hpp"
#include "core/text/time_text.hpp"
#include "postgres/rds/performance_insights.hpp"
#include "postgres/rds/rds_answer.hpp"
#include "postgres/rds/rds_texts.hpp"

namespace calderix::postgres::rds {

namespace {

// Compared with the list as the caller sent it, before repeated names are dropped.
constexpr std::size_t kMaxMetrics = 40;
// The two page limits bound the Marker and NextToken loops, so a service that keeps returning a
// token cannot keep a request running forever; the result is then built from the pages read.
constexpr int kMaxMemberPages = 10;
constexpr int kMaxMetricPages = 20;

bool identifier_byte_ok(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Calls the operation; a failure throws UserError with the action's sentence.
Task<Json> rds_call(const aws::ServiceClient& client, const char* operation, Json params, const RdsAction& action) {
  Json answer;
  // Kept as an exception_ptr because the sentence is built from the original exception; the
  // UserError is thrown after the handler has ended.
  std::exception_ptr failure;
  try {
    answer = co_await client.call(operation, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(rds_request_error_text(action, failure));
  co_return answer;
}

std::string iso_ms(std::int64_t ms) {
  return format_iso8601(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)), true);
}

}  // namespace

const std::vector<RdsMetric>& supported_rds_metrics() {
  // The lambda runs once, on the first call, even if several threads arrive together; later calls
  // share the same vector.
  static const std::vector<RdsMetric> metrics = [] {
    std::vector<RdsMetric> m;
    for (const char* name :
         {"CPUUtilization", "CPUCreditBalance", "DBLoad", "DBLoadCPU", "DBLoadNonCPU", "FreeableMemory", "SwapUsage",
          "DatabaseConnections", "FreeStorageSpace", "FreeLocalStorage", "VolumeBytesUsed", "ReadIOPS", "WriteIOPS",
          "ReadLatency", "WriteLatency", "ReadThroughput", "WriteThroughput", "DiskQueueDepth",
          "NetworkReceiveThroughput", "NetworkTransmitThroughput", "ReplicaLag", "AuroraReplicaLag",
          "OldestReplicationSlotLag", "TransactionLogsDiskUsage", "MaximumUsedTransactionIDs", "Deadlocks",
          "BufferCacheHitRatio", "CommitThroughput", "ServerlessDatabaseCapacity", "ACUUtilization"}) {
      const std::string_view n = name;
      const bool maximum = n == "OldestReplicationSlotLag" || n == "MaximumUsedTransactionIDs";
      m.push_back({name, maximum ? "Maximum" : "Average"});
    }
    return m;
  }();
  return metrics;
}

std::optional<std::string> check_rds_identifier(std::string_view identifier) {
  // The emptiness test has to come first, since identifier[0] is read after it. "db-1" passes;
  // "1db" and "db_1" are refused.
  const bool ok = !identifier.empty() && identifier.size() <= 63 &&
                  ((identifier[0] >= 'a' && identifier[0] <= 'z') || (identifier[0] >= 'A' && identifier[0] <= 'Z')) &&
                  std::all_of(identifier.begin(), identifier.end(), identifier_byte_ok);
  if (!ok) return texts::kInvalidIdentifier;
  return std::nullopt;
}

std::variant<std::vector<RdsMetric>, std::string> check_rds_metrics(const std::vector<std::string>& names) {
  if (names.empty()) return std::string(texts::kNoMetric);
  if (names.size() > kMaxMetrics) return fmt::format(fmt::runtime(texts::kTooManyMetrics), kMaxMetrics);
  std::vector<RdsMetric> out;
  for (const std::string& name : names) {
    const auto& all = supported_rds_metrics();
    auto it = std::find_if(all.begin(), all.end(), [&](const RdsMetric& m) { return m.name == name; });
    // One unknown name refuses the whole list. The comparison is exact, so "cpuutilization" is not
    // found.
    if (it == all.end()) return std::string(texts::kUnsupportedMetric);
    // A repeated name is dropped: DBLoad, CPUUtilization, DBLoad gives two entries. Query ids
    // follow the positions in this shortened list.
    if (std::none_of(out.begin(), out.end(), [&](const RdsMetric& m) { return m.name == name; })) out.push_back(*it);
  }
  return out;
}

std::int64_t rds_metrics_period_seconds(std::int64_t start_ms, std::int64_t end_ms) {
  // A started second is rounded up, so 10,800,001 ms counts as 10,801 s and gets a period of 120
  // s, not 60 s.
  const std::int64_t s = (end_ms - start_ms + 999) / 1000;
  // Each bound is 180 times its period, which holds a series to about 180 points. Twelve hours are
  // 43,200 s, fit the 54,000 bound and give 144 points of 300 s. The loop takes the first bound
  // that fits, so the tiers must stay in ascending order.
  const std::pair<std::int64_t, std::int64_t> tiers[] = {{10'800, 60},   {21'600, 120},  {54'000, 300},
                                                         {108'000, 600}, {162'000, 900}, {324'000, 1'800},
                                                         {648'000, 3'600}};
  for (const auto& [bound, period] : tiers) {
    if (s <= bound) return period;
  }
  // Beyond 7.5 days one point covers three hours; 14 days then make 112 points.
  return 10'800;
}

std::optional<RdsMetricsInstance> rds_metrics_instance(const Json& instance, std::string role) {
  auto identifier = json::text(instance, "DBInstanceIdentifier");
  if (!identifier) return std::nullopt;
  RdsMetricsInstance out;
  out.identifier = *identifier;
  out.role = std::move(role);
  out.instance_class = json::text(instance, "DBInstanceClass");
  out.performance_insights = flag(instance, "PerformanceInsightsEnabled").value_or(false);
  out.resource_id = json::text(instance, "DbiResourceId");
  // Either source field marks a replica, whether it copies from an instance or from a cluster.
  out.read_replica = json::text(instance, "ReadReplicaSourceDBInstanceIdentifier").has_value() ||
                     json::text(instance, "ReadReplicaSourceDBClusterIdentifier").has_value();
  return out;
}

Task<RdsMetricsTarget> rds_metrics_describe(RdsMetricsDescribeArgs args, aws::ConfigLoader base) {
  if (auto refused = check_rds_identifier(args.identifier)) throw UserError(*refused);
  const bool instance_path = args.kind == "instance";
  if (!instance_path && args.kind != "auroraCluster" && args.kind != "multiAzCluster") {
    throw UserError(texts::kInvalidKind);
  }
  // The reference taken below points into this pair, so the pair has to live as long as calls are
  // made through it.
  aws::ClientAndRegion built = co_await aws::service_client(aws::services::rds, args.profile, args.region, std::move(base));
  const aws::ServiceClient& client = built.first;
  RdsMetricsTarget target;
  target.region = built.second;
  // Looks at target.instances at the moment of the call, so it tells something only after the
  // instances have been added.
  const auto has_serverless_class = [&] {
    return std::any_of(target.instances.begin(), target.instances.end(),
                       [](const RdsMetricsInstance& i) { return i.instance_class == "db.serverless"; });
  };

  // An instance target needs no cluster lookup: cluster_identifier stays unset and aurora stays
  // false.
  if (instance_path) {
    Json params = Json::object();
    params["DBInstanceIdentifier"] = args.identifier;
    Json answer = co_await rds_call(client, "DescribeDBInstances", std::move(params), actions::kDescribeDatabase);
    for (const Json* instance : wrapped_entries(answer, "DBInstances", "DBInstance")) {
      if (auto i = rds_metrics_instance(*instance, "instance")) target.instances.push_back(std::move(*i));
    }
    target.serverless = has_serverless_class();
    co_return target;
  }

  Json cluster_params = Json::object();
  cluster_params["DBClusterIdentifier"] = args.identifier;
  Json clusters = co_await rds_call(client, "DescribeDBClusters", std::move(cluster_params), actions::kDescribeCluster);
  const auto found = wrapped_entries(clusters, "DBClusters", "DBCluster");
  if (found.empty()) throw UserError(texts::kClusterNotFound);
  const Json& cluster = *found.front();
  target.cluster_identifier = args.identifier;
  target.aurora = json::text(cluster, "Engine") == "aurora-postgresql";

  // Roles come from the cluster's member list, not from the instance elements, so the list is read
  // first and looked up by identifier as the instances arrive.
  std::map<std::string, bool> writer;
  for (const Json* member : wrapped_entries(cluster, "DBClusterMembers", "DBClusterMember")) {
    auto id = json::text(*member, "DBInstanceIdentifier");
    if (id) writer[*id] = flag(*member, "IsClusterWriter").value_or(false);
  }

  std::optional<std::string> marker;
  for (int page = 0; page < kMaxMemberPages; ++page) {
    Json params = Json::object();
    params["Filters.Filter.1.Name"] = "db-cluster-id";
    params["Filters.Filter.1.Values.Value.1"] = args.identifier;
    if (marker) params["Marker"] = *marker;
    Json answer = co_await rds_call(client, "DescribeDBInstances", std::move(params), actions::kDescribeClusterInstances);
    for (const Json* instance : wrapped_entries(answer, "DBInstances", "DBInstance")) {
      auto id = json::text(*instance, "DBInstanceIdentifier");
      // count is asked before the index because operator[] would insert a missing id. An instance
      // that the member list does not name becomes a reader.
      const bool is_writer = id && writer.count(*id) && writer[*id];
      if (auto i = rds_metrics_instance(*instance, is_writer ? "writer" : "reader")) target.instances.push_back(std::move(*i));
    }
    marker = non_empty_text(answer, "Marker");
    if (!marker) break;
  }
  // Runs after the last page, as the writer may be on any of them: readers b and a with writer c
  // end up as c, a, b.
  std::stable_sort(target.instances.begin(), target.instances.end(),
                   [](const RdsMetricsInstance& a, const RdsMetricsInstance& b) {
                     const bool aw = a.role == "writer", bw = b.role == "writer";
                     if (aw != bw) return aw;
                     return a.identifier < b.identifier;
                   });
  const Json* scaling = json::member(cluster, "ServerlessV2ScalingConfiguration");
  // One of three signs is enough: a scaling configuration, the serverless engine mode, or an
  // instance of class db.serverless.
  target.serverless = (scaling && !scaling->is_null()) || json::text(cluster, "EngineMode") == "serverless" ||
                      has_serverless_class();
  co_return target;
}

Task<RdsMetricsResult> rds_metrics_get(RdsMetricsRequest request, const Clock& clock, aws::ConfigLoader base) {
  if (auto refused = check_rds_identifier(request.identifier)) throw UserError(*refused);
  auto checked = check_rds_metrics(request.metrics);
  if (auto* refused = std::get_if<std::string>(&checked)) throw UserError(*refused);
  // After the refusal check only the list alternative is left, so std::get does not throw. Queries
  // and series are both built from this list, which ties id m0 to its first entry.
  const std::vector<RdsMetric> metrics = std::get<std::vector<RdsMetric>>(std::move(checked));
  if (auto refused = check_metrics_time_range(request.start_ms, request.end_ms, clock.now_ms())) throw UserError(*refused);
  aws::ClientAndRegion built =
      co_await aws::service_client(aws::services::cloudwatch, request.profile, request.region, std::move(base));
  const std::int64_t period = rds_metrics_period_seconds(request.start_ms, request.end_ms);
  // Built once and sent unchanged with each page: NextToken continues the same request, and the
  // fixed ids let points from later pages join their series.
  const Json queries = rds_metric_queries(metrics, request.dimension == MetricDimension::Cluster, request.identifier, period);

  CollectedPoints collected;
  std::optional<std::string> token;
  for (int page = 0; page < kMaxMetricPages; ++page) {
    Json params = Json::object();
    params["MetricDataQueries"] = queries;
    params["StartTime"] = iso_ms(request.start_ms);
    params["EndTime"] = iso_ms(request.end_ms);
    if (token) params["NextToken"] = *token;
    Json answer = co_await rds_call(built.first, "GetMetricData", std::move(params), actions::kLoadMetrics);
    collect_metric_data_page(answer, collected);
    token = non_empty_text(answer, "NextToken");
    if (!token) break;
  }
  RdsMetricsResult result;
  result.region = built.second;
  result.start_ms = request.start_ms;
  result.end_ms = request.end_ms;
  result.period_seconds = period;
  // Called after the paging loop so that sorting and the removal of repeated times work across
  // page borders.
  result.series = rds_metric_series(metrics, std::move(collected));
  co_return result;
}

}  // namespace calderix::postgres::rds
