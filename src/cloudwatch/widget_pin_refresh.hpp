// The refresh task of the widget pins: the pins grouped by profile and region, a first refresh
// at once and one every interval after, each fetching all groups together and handing the
// snapshots it built to its owner. A refresh that falls due during another runs once right
// after it; later ones count from then.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "aws/loaders.hpp"
#include "cloudwatch/widget_pin_data.hpp"
#include "cloudwatch/widget_pin_records.hpp"
#include "core/clock.hpp"
#include "core/runtime.hpp"

namespace calderix::cloudwatch {

struct WidgetPinsOptions {
  const Clock* clock = &system_clock();
  std::chrono::milliseconds second{1000};  // one second of the configured interval; tests scale it
  // The base of every CloudWatch client the refresh builds (tests: the fake endpoint's settings).
  std::function<aws::ConfigLoader()> loader = [] { return aws::new_config_loader(); };
};

// The pins grouped by profile and region (byte for byte), groups in order of first occurrence.
std::vector<std::vector<Pin>> group_pins(const std::vector<Pin>& pins);

// Publishes one refresh without suspending; false when the task was replaced and must end.
using PublishPins = std::function<bool(PinSnapshots)>;

// Runs until aborted (only while waiting or fetching) or until publish refuses; sets `ended`
// when it stops.
Task<void> run_widget_pins_refresh(WidgetPinsOptions options, std::vector<Pin> pins,
                                   std::uint64_t interval_seconds, PublishPins publish,
                                   std::shared_ptr<std::atomic<bool>> ended);

}  // namespace calderix::cloudwatch
