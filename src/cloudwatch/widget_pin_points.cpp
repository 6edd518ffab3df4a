#include "cloudwatch/widget_pin_points.hpp"

#include <algorithm>

namespace calderix::cloudwatch {

namespace {
constexpr std::int64_t kMinWindowMs = 3 * 3'600'000;
constexpr std::int64_t kMaxWindowMs = 24 * 3'600'000;
}  // namespace

std::int64_t pin_window_ms(std::int64_t period_seconds) {
  return std::clamp<std::int64_t>(60 * period_seconds * 1000, kMinWindowMs, kMaxWindowMs);
}

std::vector<SnapshotPoint> normalize_pin_points(std::vector<SnapshotPoint> points, std::int64_t period_seconds,
                                                std::int64_t now_ms) {
  points = sorted_unique_points(std::move(points));
  const std::int64_t cutoff = now_ms - pin_window_ms(period_seconds);
  std::erase_if(points, [&](const SnapshotPoint& p) { return p.t < cutoff; });
  if (points.size() > kMaxPinPoints) points.erase(points.begin(), points.end() - kMaxPinPoints);
  return points;
}

}  // namespace calderix::cloudwatch
