/*
 * Reads ListMetrics and GetMetricData answers into records, skipping incomplete items instead of
 * failing. Both collectors add to a container owned by the caller, so they can be called once per
 * page of an answer. Points are gathered in arrival order; sorted_unique_points puts them in time
 * order afterwards.
 */
#include "cloudwatch/metric_records.hpp"

#include <algorithm>
#include <cmath>

#include "cloudwatch/aws_values.hpp"
#include "cloudwatch/cloudwatch_names.hpp"

namespace calderix::cloudwatch {


std::vector<MetricDimension> metric_dimension_pairs(const Json& dimensions) {
  std::vector<MetricDimension> out;
  if (!dimensions.is_array()) return out;
  for (const Json& d : dimensions) {
    auto name = text_at(d, "Name");
    auto value = text_at(d, "Value");
    // A dimension lacking either half is dropped alone; the metric keeps its others.
    if (name && value) out.push_back({std::move(*name), std::move(*value)});
  }
  return out;
}

std::optional<MetricSummary> metric_summary_from_metric(const Json& metric) {
  auto ns = text_at(metric, "Namespace");
  auto name = text_at(metric, "MetricName");
  if (!ns || !name) return std::nullopt;
  return MetricSummary{std::move(*ns), std::move(*name), metric_dimension_pairs(list_at(metric, "Dimensions"))};
}

void collect_listed_metrics(const Json& page, std::vector<MetricSummary>& out) {
  for (const Json& m : list_at(page, "Metrics")) {
    if (auto summary = metric_summary_from_metric(m)) out.push_back(std::move(*summary));
  }
}

void gather_metric_data_page(const Json& page, MetricDataResults& results) {
  for (const Json& result : list_at(page, "MetricDataResults")) {
    auto id = text_at(result, "Id");
    if (!id) continue;
    auto it = results.find(*id);
    if (it == results.end()) {
      auto label = text_at(result, "Label");
      // The label comes from the first page that mentions the id, with the id itself as fallback;
      // later pages only add points and messages.
      it = results.emplace(*id, MetricResultEntry{label ? std::move(*label) : *id, {}, std::nullopt}).first;
    }
    MetricResultEntry& entry = it->second;
    const Json& times = list_at(result, "Timestamps");
    const Json& values = list_at(result, "Values");
    const std::size_t n = std::min(times.size(), values.size());
    entry.points.reserve(entry.points.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto t = time_ms(times[i]);
      const auto v = double_of(values[i]);
      // A bad value drops its own pair only, so the remaining times and values stay aligned.
      if (t && v && std::isfinite(*v)) entry.points.push_back({*t, *v});
    }
    const Json& messages = list_at(result, "Messages");
    if (!messages.empty()) {
      if (auto text = text_at(messages[0], "Value")) entry.message = leading_chars(*text, kMaxMessageChars);
    }
  }
}

std::vector<SnapshotPoint> sorted_unique_points(std::vector<SnapshotPoint> points) {
  // Stability matters: unique keeps the first of each run of equal times, which must be the first
  // received. Points (2, a), (1, b), (2, c) become (1, b), (2, a).
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
  points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.t == b.t; }),
               points.end());
  return points;
}

}  // namespace calderix::cloudwatch
