#include "cloudwatch/widget_pin_files.hpp"

#include "cloudwatch/widget_files.hpp"
#include "core/codec/codec.hpp"

namespace calderix::cloudwatch {

namespace {

template <class Snapshot>
void write_snapshot(std::string_view base_name, const Snapshot& snapshot) {
  std::string bytes;
  try {
    bytes = codec::to_compact(codec::write(snapshot));
  } catch (...) {
    return;
  }
  write_widget_snapshot(base_name, bytes);
}

}  // namespace

void write_metric_pins_snapshot(const MetricPinsSnapshot& snapshot) { write_snapshot("metrics", snapshot); }

void write_alarm_pins_snapshot(const AlarmPinsSnapshot& snapshot) { write_snapshot("alarm-pins", snapshot); }

}  // namespace calderix::cloudwatch
