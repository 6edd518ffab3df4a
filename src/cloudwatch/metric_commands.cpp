/*
 * Lists metrics and loads their data points. A data request is checked and its queries built
 * before a client exists, so bad input costs no request; the paged results are then matched back
 * to the queries that asked for them.
 */
#include "cloudwatch/metric_commands.hpp"

#include <fmt/format.h>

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
  // Must precede the check, which refuses empty text: an empty namespace means no filter, not an
  // error.
  if (ns && ns->empty()) ns.reset();
  if (ns && !is_cloudwatch_name(*ns)) throw UserError(kInvalidNamespace);
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = built.first;
  MetricList list{built.second, {}, false};
  Json params = Json::object();
  if (ns) params["Namespace"] = *ns;
  // Asks AWS for metrics that had data points in the past three hours only.
  if (!include_inactive) params["RecentlyActive"] = "PT3H";
  std::function<void(const Json&)> collect = [&](const Json& page) { collect_listed_metrics(page, list.metrics); };
  // Cut short exactly when the 20th answer still offered more.
  list.truncated = co_await page_capped(client, "ListMetrics", std::move(params), std::move(collect),
                                        actions::kListMetrics);
  co_return list;
}

// Holds the client by reference, so the caller must keep it alive until the task ends;
// get_metric_data does so by awaiting it with the client in its own frame.
Task<MetricDataResults> fetch_metric_data(const aws::ServiceClient& client, Json queries, std::int64_t start_ms,
                                          std::int64_t end_ms) {
  MetricDataResults results;
  Json params = Json::object();
  params["MetricDataQueries"] = std::move(queries);
  params["StartTime"] = epoch_seconds(start_ms);
  params["EndTime"] = epoch_seconds(end_ms);
  // Every page adds to the same results, since the points of one query may be spread over several
  // pages.
  std::function<void(const Json&)> gather = [&](const Json& page) { gather_metric_data_page(page, results); };
  co_await page_capped(client, "GetMetricData", std::move(params), std::move(gather), actions::kGetMetricData);
  co_return results;
}

Task<MetricDataResponse> get_metric_data(MetricDataRequest request, const Clock& clock, aws::ConfigLoader base) {
  // One reading serves the range check, the period and the end time, so they cannot disagree about
  // the present.
  const std::int64_t now = clock.now_ms();
  check_metric_time_range(request.start_ms, request.end_ms, now);
  if (request.queries.empty() || request.queries.size() > kMaxMetricQueries) {
    throw UserError(fmt::format(fmt::runtime(kQueryCount), kMaxMetricQueries));
  }
  // Passes the age of the start and the length of the range: from two hours ago to one hour ago
  // gives 7200000 and 3600000 ms.
  const std::int64_t period = metric_period_seconds(now - request.start_ms, request.end_ms - request.start_ms);
  Json queries = Json::array();
  for (const MetricQueryInput& q : request.queries) queries.push_back(build_metric_data_query(q, period));
  // Only the profile and region are moved out; request.queries is read again below to build the
  // series.
  aws::ClientAndRegion built =
      co_await cloudwatch_client(std::move(request.profile), std::move(request.region), std::move(base));
  // An end ten minutes ahead is cut back to the present, while an end in the past is kept.
  const std::int64_t end = std::min(request.end_ms, now);
  MetricDataResults results = co_await fetch_metric_data(built.first, std::move(queries), request.start_ms, end);
  co_return MetricDataResponse{period, metric_series_from_results(request.queries, std::move(results))};
}

}  // namespace calderix::cloudwatch
