/*
 * Computes the main window's size in points and its position in pixels from the screen's work
 * area, dividing by the scale first and multiplying the position back at the end.
 */
#include "shell/window_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace calderix {

namespace {
std::int32_t to_pixels(double v) {
  const double r = std::round(v);  // halves away from zero
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
  return static_cast<std::int32_t>(std::clamp(r, lo, hi));
}
}  // namespace

WindowPlacement place_main_window(const WorkArea& area) {
  const double s = area.scale > 0 ? area.scale : 1.0;
  const double x = area.x / s, y = area.y / s, w = area.width / s, h = area.height / s;
  double ww = w, wh = h, px = x, py = y;
  // One oversized dimension is enough: 1920 x 1080 at scale 1 gives 1680 x 1050, offset by 120 and
  // 15.
  if (!(w <= 1728 && h <= 1117)) {
    ww = std::min(w, 1680.0);
    wh = std::min(h, 1050.0);
    px = x + std::floor((w - ww) / 2);
    py = y + std::floor((h - wh) / 2);
  }
  return {ww, wh, to_pixels(px * s), to_pixels(py * s)};
}

}  // namespace calderix
