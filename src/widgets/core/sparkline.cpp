#include "widgets/core/sparkline.hpp"

#include <algorithm>
#include <cmath>

#include "widgets/core/saturating.hpp"

namespace calderix::widgets {

SparklineGeometry sparkline_geometry(const std::vector<SnapshotPoint>& points, std::optional<double> threshold,
                                     double width, double height) {
  SparklineGeometry g;
  g.empty_y = height - 1;
  if (points.size() < 2 || !(points.front().t < points.back().t)) return g;
  g.empty = false;
  double lo = points.front().v;
  double hi = lo;
  for (const auto& p : points) {
    lo = std::min(lo, p.v);
    hi = std::max(hi, p.v);
  }
  if (threshold) {
    lo = std::min(lo, *threshold);
    hi = std::max(hi, *threshold);
  }
  const double span = hi == lo ? 1.0 : hi - lo;
  const Millis first = points.front().t;
  // Saturated differences: the time span is positive, so x stays within [0, W] for points
  // between the ends; points outside the ends fall outside as the file places them.
  const double range = static_cast<double>(sat_sub(points.back().t, first));
  auto y_of = [&](double v) { return height * (0.92 - 0.84 * (v - lo) / span); };
  g.line.reserve(points.size());
  for (const auto& p : points) {
    g.line.push_back({static_cast<double>(sat_sub(p.t, first)) / range * width, y_of(p.v)});
  }
  if (threshold) g.threshold_y = y_of(*threshold);
  return g;
}

}  // namespace calderix::widgets
