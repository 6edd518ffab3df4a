// The widget pins' refresh: the configuration the pages push, a refresh task that at every
// interval fetches each profile and region's pins together, writes widgets/metrics.json and
// widgets/alarm-pins.json, keeps the status list for the pages and emits
// "widget-pins-status".
//
// One refresh task at a time runs on a strand of the shared runtime. The same configuration
// pushed again leaves a running task alone; any other replaces it. A pass of a replaced task
// publishes nothing, so the files and the statuses always come from the current pins.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloudwatch/widget_pin_data.hpp"
#include "cloudwatch/widget_pin_records.hpp"
#include "cloudwatch/widget_pin_refresh.hpp"
#include "core/runtime.hpp"

namespace calderix {
class Shell;
}

namespace calderix::cloudwatch {

class WidgetPinsState {
 public:
  WidgetPinsState(Runtime& runtime, Shell& shell, WidgetPinsOptions options = {});
  ~WidgetPinsState();
  WidgetPinsState(const WidgetPinsState&) = delete;
  WidgetPinsState& operator=(const WidgetPinsState&) = delete;

  // Checks and applies the configuration; the refusal's sentence, or none.
  std::optional<std::string> configure(WidgetPinsConfig config);
  std::vector<WidgetPinStatus> status() const;

  // Passes published since the state was made, and waiting for a count; for tests.
  std::uint64_t passes() const;
  bool wait_for_passes(std::uint64_t n, std::chrono::milliseconds limit) const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace calderix::cloudwatch
