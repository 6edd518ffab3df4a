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
  // The vertices in list order: one per point, except that a run of points falling into one
  // pixel column keeps only its first, lowest, highest and last, which draw the same marks.
  std::vector<ChartPoint> line;
  std::optional<double> threshold_y;    // the dashed line's height, when a threshold is given
  double empty_y = 0;                   // H − 1, the empty chart's line
};

SparklineGeometry sparkline_geometry(const std::vector<SnapshotPoint>& points, std::optional<double> threshold,
                                     double width, double height);

}  // namespace calderix::widgets
