#include "shell/window_placement.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

TEST(WindowPlacement, FillsSmallWorkAreasAndCentresLargeOnes) {
  struct Case {
    WorkArea area;
    WindowPlacement want;
  };
  const Case cases[] = {
      {{0, 0, 3024, 1890, 2.0}, {1512, 945, 0, 0}},
      {{0, 50, 5120, 2830, 2.0}, {1680, 1050, 880, 414}},
      {{0, 0, 1800, 1000, 1.0}, {1680, 1000, 60, 0}},
      {{-1920, 0, 1920, 1080, 1.0}, {1680, 1050, -1800, 15}},
      {{-1728, 0, 1728, 1117, 1.0}, {1728, 1117, -1728, 0}},
      {{0, 0, 1729, 900, 1.0}, {1680, 900, 24, 0}},
  };
  for (const auto& c : cases) {
    const auto got = place_main_window(c.area);
    EXPECT_DOUBLE_EQ(got.width, c.want.width);
    EXPECT_DOUBLE_EQ(got.height, c.want.height);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
  }
}

}  // namespace
}  // namespace calderix
