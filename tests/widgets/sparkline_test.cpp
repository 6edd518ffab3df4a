/*
 * Checks the geometry that turns timed values into a chart line, without drawing anything. Small
 * hand-worked inputs fix the empty case, the vertical scale and the threshold line. A large series
 * is then compared with an independent calculation over all its points, and a last test uses the
 * outermost times a 64-bit integer can hold.
 */
#include "widgets/core/sparkline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace calderix::widgets {
namespace {

// The chart area for all tests here. With a width of 100, one unit of x is one column, which the
// reduction test relies on when it groups points by the floor of x.
constexpr double W = 100;
constexpr double H = 50;

// A line needs a time span from the first point to the last. No points, one point, two at the same
// time, and a last point (5) earlier than the first (6) all count as empty, even with a 9 in
// between. The base line then sits at 50 - 1 = 49, and the given threshold is dropped.
TEST(Sparkline, EmptyChart) {
  const std::vector<std::vector<SnapshotPoint>> cases = {{}, {{1, 5}}, {{5, 1}, {5, 2}}, {{6, 1}, {9, 3}, {5, 2}}};
  for (const auto& points : cases) {
    const auto g = sparkline_geometry(points, 40.0, W, H);
    EXPECT_TRUE(g.empty) << points.size();
    EXPECT_DOUBLE_EQ(g.empty_y, H - 1);
    EXPECT_FALSE(g.threshold_y);
  }
}

// Values map from 0.92 of the height at the lowest to 0.08 at the highest. A threshold widens that
// range: with 10, 20 and a threshold of 40, the value 20 lies 10/30 of the way up, so y = 50 *
// (0.92 - 0.28) = 32, and the threshold itself lands on 4. Equal values would divide by zero and
// are placed on the lower edge instead.
TEST(Sparkline, ScaleAndPlacement) {
  struct Case {
    std::vector<SnapshotPoint> points;
    std::optional<double> threshold;
    std::vector<ChartPoint> line;
    std::optional<double> threshold_y;
  } cases[] = {
      {{{0, 10}, {10, 20}}, std::nullopt, {{0, 0.92 * H}, {W, 0.08 * H}}, std::nullopt},
      {{{0, 7}, {10, 7}}, std::nullopt, {{0, 0.92 * H}, {W, 0.92 * H}}, std::nullopt},
      {{{0, 10}, {10, 20}}, 40.0, {{0, 0.92 * H}, {W, H * (0.92 - 0.84 * 10 / 30)}}, 0.08 * H},
      {{{0, -4}, {25, 0}, {100, -2}}, std::nullopt, {{0, 0.92 * H}, {25, 0.08 * H}, {W, 0.5 * H}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto g = sparkline_geometry(c.points, c.threshold, W, H);
    ASSERT_FALSE(g.empty);
    ASSERT_EQ(g.line.size(), c.line.size());
    for (std::size_t i = 0; i < c.line.size(); ++i) {
      EXPECT_NEAR(g.line[i].x, c.line[i].x, 1e-9) << i;
      EXPECT_NEAR(g.line[i].y, c.line[i].y, 1e-9) << i;
    }
    EXPECT_EQ(g.threshold_y.has_value(), c.threshold_y.has_value());
    if (c.threshold_y) {
      EXPECT_NEAR(*g.threshold_y, *c.threshold_y, 1e-9);
    }
  }
}

TEST(Sparkline, ManyPointsAreReducedToWhatTheColumnsShow) {
  // 400,000 points over 100 columns: each column keeps its first, lowest, highest and last.
  constexpr std::size_t kPoints = 400000;
  std::vector<SnapshotPoint> points;
  points.reserve(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double v = std::sin(static_cast<double>(i) / 900.0) * 50 + static_cast<double>((i * 7919) % 13);
    points.push_back({static_cast<Millis>(i) * 60, v});
  }
  const auto g = sparkline_geometry(points, std::nullopt, W, H);
  ASSERT_FALSE(g.empty);
  // The extra column is for the last point: its x is exactly 100, which falls in column 100 after
  // columns 0 to 99. The limit is 4 * 101 = 404 points.
  EXPECT_LE(g.line.size(), 4 * (static_cast<std::size_t>(W) + 1));

  // The same extremes in every column as the whole line has, and the same ends.
  double lo = points[0].v, hi = points[0].v;
  for (const auto& p : points) {
    lo = std::min(lo, p.v);
    hi = std::max(hi, p.v);
  }
  const double range = static_cast<double>(points.back().t - points.front().t);
  std::map<int, std::pair<double, double>> whole, kept;
  const auto note = [](std::map<int, std::pair<double, double>>& m, double x, double y) {
    // try_emplace starts a new column with y as both extremes and leaves an existing one alone;
    // the next line then widens either.
    auto [it, fresh] = m.try_emplace(static_cast<int>(std::floor(x)), y, y);
    it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
  };
  for (const auto& p : points) {
    // Repeats the scale formula over every point, so the reduced line is checked against the full
    // series and not against itself.
    note(whole, static_cast<double>(p.t) / range * W, H * (0.92 - 0.84 * (p.v - lo) / (hi - lo)));
  }
  for (const auto& v : g.line) note(kept, v.x, v.y);
  ASSERT_EQ(kept.size(), whole.size());
  for (const auto& [column, extent] : whole) {
    EXPECT_NEAR(kept[column].first, extent.first, 1e-9) << column;
    EXPECT_NEAR(kept[column].second, extent.second, 1e-9) << column;
  }
  EXPECT_DOUBLE_EQ(g.line.front().x, 0);
  EXPECT_DOUBLE_EQ(g.line.back().x, W);
  EXPECT_TRUE(std::is_sorted(g.line.begin(), g.line.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));

  // Points out of time order, or one to a column, are kept as they are.
  const std::vector<SnapshotPoint> zigzag = {{0, 1}, {60, 5}, {30, 2}, {100, 3}};
  EXPECT_EQ(sparkline_geometry(zigzag, std::nullopt, W, H).line.size(), zigzag.size());
}

// The difference between these two times does not fit in 64 bits, so it must not be taken in
// integers. The ends still have to land on 0 and on the full width.
TEST(Sparkline, ExtremeTimesDoNotWrap) {
  const auto g = sparkline_geometry({{std::numeric_limits<Millis>::min(), 1}, {std::numeric_limits<Millis>::max(), 2}},
                                    std::nullopt, W, H);
  ASSERT_FALSE(g.empty);
  EXPECT_DOUBLE_EQ(g.line.front().x, 0);
  EXPECT_DOUBLE_EQ(g.line.back().x, W);
}

}  // namespace
}  // namespace calderix::widgets
