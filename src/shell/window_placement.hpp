// Where the main window goes on its screen when it is first shown.
#pragma once

#include <cstdint>

namespace calderix {

struct WorkArea {
  std::int32_t x = 0, y = 0;    // physical pixels
  std::uint32_t width = 0, height = 0;
  double scale = 1.0;
};

struct WindowPlacement {
  double width = 0, height = 0;      // logical points
  std::int32_t x = 0, y = 0;         // physical pixels
};

// A work area up to 1728 x 1117 points is filled; a larger one gets a window of at most
// 1680 x 1050 points centred in it (offsets rounded down).
WindowPlacement place_main_window(const WorkArea& area);

}  // namespace calderix
