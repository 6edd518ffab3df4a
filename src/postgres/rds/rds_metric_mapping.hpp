// From the RDS metrics request to CloudWatch and back: the GetMetricData queries of the chosen
// metrics (ids m0, m1, … in request order), the series built from the values collected over
// every answer page, and the names of Performance Insights' wait-event partitions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/codec.hpp"
#include "core/json/json.hpp"
#include "postgres/rds/metric_point.hpp"

namespace calderix::postgres::rds {

// A supported metric and the statistic asked for it.
struct RdsMetric {
  std::string name;
  std::string stat;
};

struct MetricSeries {
  std::string metric;
  std::string stat;
  std::vector<MetricPoint> points;
};

// The (time, value) pairs gathered per query id ("m0", …) over all pages, in arrival order.
using CollectedPoints = std::map<std::string, std::vector<MetricPoint>>;

// The query id of the i-th requested metric.
std::string metric_query_id(std::size_t index);

// The MetricDataQueries of one GetMetricData request. cluster picks the dimension
// "DBClusterIdentifier", else "DBInstanceIdentifier".
Json rds_metric_queries(const std::vector<RdsMetric>& metrics, bool cluster, std::string_view identifier,
                        std::int64_t period_seconds);

// Appends the pairs of one GetMetricData answer (query protocol, as the client reads it) to
// `collected`: for every result with an Id, Timestamps[k] with Values[k] for k below the shorter
// list; a value that is not a finite number or a time that is not a millisecond count is left out.
void collect_metric_data_page(const Json& page, CollectedPoints& collected);

// One series per metric in request order: its points sorted by time (stable), one per time, the
// first value received kept.
std::vector<MetricSeries> rds_metric_series(const std::vector<RdsMetric>& metrics, CollectedPoints collected);

// The name of each Performance Insights partition key in order: its "db.wait_event_type.name",
// or "Other".
std::vector<std::string> wait_event_type_names(const Json& partition_keys);

// A finite number written as a JSON number or as text ("12.5"); none for anything else,
// including "NaN" and the infinities.
std::optional<double> finite_value(const Json& value);

}  // namespace calderix::postgres::rds

CALDERIX_RECORD(calderix::postgres::rds::MetricSeries, "MetricSeries", false, required("metric", &A::metric),
                required("stat", &A::stat), required("points", &A::points));
