#include "widgets/core/sparkline.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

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
  // A pin may hold far more points than the chart has pixel columns, and stroking each one
  // costs the drawing seconds. Of a run of points in one column only the first, the lowest,
  // the highest and the last can show, so the run keeps those, in their order.
  g.line.reserve(std::min<std::size_t>(points.size(), 4 * (static_cast<std::size_t>(std::max(width, 0.0)) + 2)));
  struct Run {
    double column = 0;
    std::size_t count = 0;  // points in the run; 0: none yet
    ChartPoint first, last;
    ChartPoint low, high;  // the largest and the smallest y (y grows downwards)
    std::size_t low_at = 0, high_at = 0;
  } run;
  auto flush = [&] {
    if (run.count == 0) return;
    g.line.push_back(run.first);
    const bool low_first = run.low_at <= run.high_at;
    const std::pair<std::size_t, ChartPoint> middle[2] = {
        low_first ? std::pair{run.low_at, run.low} : std::pair{run.high_at, run.high},
        low_first ? std::pair{run.high_at, run.high} : std::pair{run.low_at, run.low}};
    std::size_t previous = 0;
    for (const auto& [at, point] : middle) {
      if (at == previous || at == run.count - 1) continue;
      g.line.push_back(point);
      previous = at;
    }
    if (run.count > 1) g.line.push_back(run.last);
  };
  for (const auto& p : points) {
    const ChartPoint at{static_cast<double>(sat_sub(p.t, first)) / range * width, y_of(p.v)};
    const double column = std::floor(at.x);
    if (run.count == 0 || column != run.column) {
      flush();
      run = Run{column, 0, at, at, at, at, 0, 0};
    } else {
      if (at.y > run.low.y) {
        run.low = at;
        run.low_at = run.count;
      }
      if (at.y < run.high.y) {
        run.high = at;
        run.high_at = run.count;
      }
      run.last = at;
    }
    ++run.count;
  }
  flush();
  if (threshold) g.threshold_y = y_of(*threshold);
  return g;
}

}  // namespace calderix::widgets
