// The widgets' only reader of the snapshot files. Every call finds the folder anew, opens the
// final file name once, reads it whole and decodes it; anything that goes wrong is an absent
// snapshot, silently. Nothing is cached, written or logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_identity.hpp"
#include "widgets/core/records.hpp"

namespace calderix::widgets {

// The application group both programs share: the desktop program's bundle id.
inline constexpr std::string_view kAppGroup = kAppId;

// The group as the build gives it, or none when it begins with "." or "$" (an unset build
// variable): then the widgets read no snapshots at all.
std::optional<std::string> app_group(std::string_view configured = kAppGroup);

// $CALDERIX_WIDGETS_DIR when set, else <$XDG_DATA_HOME or ~/.local/share>/<group>/widgets.
std::optional<std::filesystem::path> snapshot_dir(std::string_view configured_group = kAppGroup);

// The whole content of a file, or none when it cannot be opened or read (or is beyond the
// size the writer could ever produce).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

struct SnapshotStore {
  std::optional<std::filesystem::path> dir = snapshot_dir();

  // alarms.json; a file of a newer format version counts as absent.
  std::optional<AlarmsSnapshot> load_alarms() const;
  // alarm-pins.json and metrics.json as decoded; callers apply the version rule.
  std::optional<AlarmPinsSnapshot> read_alarm_pins() const;
  std::optional<MetricPinsSnapshot> read_metric_pins() const;
};

}  // namespace calderix::widgets
