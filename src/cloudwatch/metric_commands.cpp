#include "cloudwatch/metric_commands.hpp"

#include <fmt/format.h>

#include "aws/call.hpp"
#include "cloudwatch/aws_values.hpp"
#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "core/errors.hpp"

namespace calderix::cloudwatch {

namespace {

// AWS takes times over JSON as epoch seconds.
double epoch_seconds(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }

}  // namespace

Task<MetricList> list_metrics(std::string profile, std::string region, std::optional<std::string> ns,
                              bool include_inactive, aws::ConfigLoader base) {
  if (ns && ns->empty()) ns.reset();
  if (ns && !is_cloudwatch_name(*ns)) throw UserError(kInvalidNamespace);
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = built.first;
  MetricList list{built.second, {}, false};
  std::optional<std::string> token;
  for (int request = 1; request <= kMaxMetricPages; ++request) {
    Json params = Json::object();
    if (ns) params["Namespace"] = *ns;
    if (!include_inactive) params["RecentlyActive"] = "PT3H";
    if (token) params["NextToken"] = *token;
    Json page = co_await aws::call(client, "ListMetrics", std::move(params), actions::kListMetrics);
    collect_listed_metrics(page, list.metrics);
    token = text_at(page, "NextToken");
    if (!token) break;
    list.truncated = request == kMaxMetricPages;
  }
  co_return list;
}

Task<MetricDataResults> fetch_metric_data(const aws::ServiceClient& client, Json queries, std::int64_t start_ms,
                                          std::int64_t end_ms) {
  MetricDataResults results;
  std::optional<std::string> token;
  for (int request = 0; request < kMaxMetricPages; ++request) {
    Json params = Json::object();
    params["MetricDataQueries"] = queries;
    params["StartTime"] = epoch_seconds(start_ms);
    params["EndTime"] = epoch_seconds(end_ms);
    if (token) params["NextToken"] = *token;
    Json page = co_await aws::call(client, "GetMetricData", std::move(params), actions::kGetMetricData);
    gather_metric_data_page(page, results);
    token = text_at(page, "NextToken");
    if (!token) break;
  }
  co_return results;
}

Task<MetricDataResponse> get_metric_data(MetricDataRequest request, const Clock& clock, aws::ConfigLoader base) {
  const std::int64_t now = clock.now_ms();
  check_metric_time_range(request.start_ms, request.end_ms, now);
  if (request.queries.empty() || request.queries.size() > kMaxMetricQueries) {
    throw UserError(fmt::format(fmt::runtime(kQueryCount), kMaxMetricQueries));
  }
  const std::int64_t period = metric_period_seconds(now - request.start_ms, request.end_ms - request.start_ms);
  Json queries = Json::array();
  for (const MetricQueryInput& q : request.queries) queries.push_back(build_metric_data_query(q, period));
  aws::ClientAndRegion built =
      co_await cloudwatch_client(std::move(request.profile), std::move(request.region), std::move(base));
  const std::int64_t end = std::min(request.end_ms, now);
  MetricDataResults results = co_await fetch_metric_data(built.first, std::move(queries), request.start_ms, end);
  co_return MetricDataResponse{period, metric_series_from_results(request.queries, std::move(results))};
}

}  // namespace calderix::cloudwatch
