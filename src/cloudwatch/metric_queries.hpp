// Metric data requests as the pages send them, the one period a request is read at, and the
// GetMetricData queries they become. Every check here runs before anything is sent to AWS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloudwatch/metric_records.hpp"
#include "core/json/json.hpp"

namespace calderix::cloudwatch {

struct MetricQueryInput {
  std::string id;
  std::optional<std::string> label;
  std::optional<std::string> ns;
  std::optional<std::string> metric_name;
  std::vector<MetricDimension> dimensions;
  std::optional<std::int32_t> period;
  std::optional<std::string> expression;
  bool return_data = true;
  std::optional<std::string> stat;
};

struct MetricDataRequest {
  std::string profile;
  std::string region;
  std::vector<MetricQueryInput> queries;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

constexpr std::size_t kMaxMetricQueries = 500;

// Throws UserError unless 1 <= start, now - start <= 455 days, start < end <= now + 5 minutes.
void check_metric_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms);

// The period, in seconds, for a range of this age (now - start) and length (end - start).
std::int64_t metric_period_seconds(std::int64_t age_ms, std::int64_t range_ms);

// The GetMetricData query for one input at the chosen period; throws UserError with the
// sentence that refuses it.
Json build_metric_data_query(const MetricQueryInput& query, std::int64_t period_seconds);

// The series of the queries that return data, in request order, from the gathered results.
std::vector<MetricSeries> metric_series_from_results(const std::vector<MetricQueryInput>& queries,
                                                     MetricDataResults results);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::MetricQueryInput, "MetricQueryInput", false, required("id", &A::id),
                optional("label", &A::label), optional("namespace", &A::ns), optional("metricName", &A::metric_name),
                defaulted("dimensions", &A::dimensions), optional("period", &A::period),
                optional("expression", &A::expression), defaulted("returnData", &A::return_data, true),
                optional("stat", &A::stat));
CALDERIX_RECORD(calderix::cloudwatch::MetricDataRequest, "MetricDataRequest", false,
                required("profile", &A::profile), required("region", &A::region), required("queries", &A::queries),
                required("startMs", &A::start_ms), required("endMs", &A::end_ms));
