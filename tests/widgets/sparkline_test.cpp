#include "widgets/core/sparkline.hpp"

#include <gtest/gtest.h>

namespace calderix::widgets {
namespace {

constexpr double W = 100;
constexpr double H = 50;

TEST(Sparkline, EmptyChart) {
  const std::vector<std::vector<SnapshotPoint>> cases = {{}, {{1, 5}}, {{5, 1}, {5, 2}}, {{6, 1}, {9, 3}, {5, 2}}};
  for (const auto& points : cases) {
    const auto g = sparkline_geometry(points, 40.0, W, H);
    EXPECT_TRUE(g.empty) << points.size();
    EXPECT_DOUBLE_EQ(g.empty_y, H - 1);
    EXPECT_FALSE(g.threshold_y);
  }
}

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

TEST(Sparkline, ExtremeTimesDoNotWrap) {
  const auto g = sparkline_geometry({{std::numeric_limits<Millis>::min(), 1}, {std::numeric_limits<Millis>::max(), 2}},
                                    std::nullopt, W, H);
  ASSERT_FALSE(g.empty);
  EXPECT_DOUBLE_EQ(g.line.front().x, 0);
  EXPECT_DOUBLE_EQ(g.line.back().x, W);
}

}  // namespace
}  // namespace calderix::widgets
