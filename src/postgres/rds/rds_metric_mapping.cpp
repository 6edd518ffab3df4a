/*
 * Builds the CloudWatch queries for a list of metrics and turns the answers back into one series
 * per metric. The link between the two directions is the query id, made from a metric's index, so
 * queries and series must be built from the same list in the same order. Answer pages are first
 * gathered unsorted per id; sorting and the removal of repeated times wait until the series are
 * built.
 */
#include "postgres/rds/rds_metric_mapping.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json/json_fields.hpp"
#include "core/text/time_text.hpp"

namespace calderix::postgres::rds {

std::string metric_query_id(std::size_t index) { return "m" + std::to_string(index); }

Json rds_metric_queries(const std::vector<RdsMetric>& metrics, bool cluster, std::string_view identifier,
                        std::int64_t period_seconds) {
  Json queries = Json::array();
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    Json dimension = {{"Name", cluster ? "DBClusterIdentifier" : "DBInstanceIdentifier"},
                      {"Value", std::string(identifier)}};
    Json metric = {{"Namespace", "AWS/RDS"}, {"MetricName", metrics[i].name}, {"Dimensions", Json::array({dimension})}};
    Json stat = {{"Metric", std::move(metric)}, {"Period", period_seconds}, {"Stat", metrics[i].stat}};
    queries.push_back({{"Id", metric_query_id(i)}, {"MetricStat", std::move(stat)}, {"ReturnData", true}});
  }
  return queries;
}

std::optional<double> finite_value(const Json& value) {
  double out = 0;
  if (value.is_number()) {
    out = value.get<double>();
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Text must be a number to its last character: "12.5" gives 12.5, while for "12.5%" from_chars
    // stops before the end and the result is none.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

void collect_metric_data_page(const Json& page, CollectedPoints& collected) {
  for (const Json* result : json::entries(json::member(page, "MetricDataResults"))) {
    auto id = json::text(*result, "Id");
    if (!id) continue;
    const auto times = json::entries(json::member(*result, "Timestamps"));
    const auto values = json::entries(json::member(*result, "Values"));
    // Later pages add to the same entry, so a series split over several answers grows here instead
    // of being replaced.
    auto& points = collected[*id];
    for (std::size_t k = 0; k < std::min(times.size(), values.size()); ++k) {
      if (!times[k]->is_string()) continue;
      auto t = parse_iso8601_ms(times[k]->get_ref<const std::string&>());
      auto v = finite_value(*values[k]);
      if (t && v) points.push_back({*t, *v});
    }
  }
}

std::vector<MetricSeries> rds_metric_series(const std::vector<RdsMetric>& metrics, CollectedPoints collected) {
  std::vector<MetricSeries> out;
  for (std::size_t i = 0; i < metrics.size(); ++i) {
    MetricSeries series{metrics[i].name, metrics[i].stat, {}};
    if (auto it = collected.find(metric_query_id(i)); it != collected.end()) {
      std::vector<MetricPoint> points = std::move(it->second);
      // Times 200, 100, 200 with values 1, 5, 9 become (100, 5), (200, 1): the stable sort keeps 1
      // ahead of 9, and the loop below, which compares only with the last kept point, drops the 9.
      std::stable_sort(points.begin(), points.end(), [](const MetricPoint& a, const MetricPoint& b) { return a.t < b.t; });
      for (const MetricPoint& p : points) {
        if (series.points.empty() || series.points.back().t != p.t) series.points.push_back(p);
      }
    }
    // A metric without data still gets its series, with no points, so the output lines up with the
    // request.
    out.push_back(std::move(series));
  }
  return out;
}

std::vector<std::string> wait_event_type_names(const Json& partition_keys) {
  std::vector<std::string> names;
  for (const Json* key : json::entries(&partition_keys)) {
    const Json* dimensions = json::member(*key, "Dimensions");
    std::optional<std::string> name = dimensions ? json::text(*dimensions, "db.wait_event_type.name") : std::nullopt;
    // A key without the dimension still takes a slot, which keeps names[i] belonging to partition
    // key i.
    names.push_back(name.value_or("Other"));
  }
  return names;
}

}  // namespace calderix::postgres::rds
