// Where the sparkline's marks fall in a W×H rectangle (origin top left, y down): the line through
// the points placed by time, the faint area under it, and the dashed threshold; or, with fewer
// than two points or no forward time span, the empty chart (one line at H − 1).
#pragma once

#include <optional>
#include <vector>

#include "widgets/core/records.hpp"

namespace calderix::widgets {

struct ChartPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct SparklineGeometry {
  bool empty = true;
  std::vector<ChartPoint> line;         // one vertex per point, in list order
  std::optional<double> threshold_y;    // the dashed line's height, when a threshold is given
  double empty_y = 0;                   // H − 1, the empty chart's line
};

SparklineGeometry sparkline_geometry(const std::vector<SnapshotPoint>& points, std::optional<double> threshold,
                                     double width, double height);

}  // namespace calderix::widgets
