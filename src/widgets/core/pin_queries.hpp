// The choices a pin widget's "Edit widget…" offers: one entity per pin of the pins file, in file
// order; a stored choice resolved by id (compared after NFC normalisation), or, when its pin is
// gone, an entity named "Removed from Calderix".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/core/records.hpp"
#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets {

inline constexpr std::string_view kRemovedTitle = "Removed from Calderix";

enum class PinKind { Alarm, Metric };

// What the chooser calls one choice of the kind: "Pinned alarm", "Pinned metric".
std::string_view pin_type_name(PinKind kind);

struct PinEntity {
  std::string id;
  std::string name;
  std::string detail;
  bool operator==(const PinEntity&) const = default;
};

// Two ids are one pin when they are canonically equivalent (NFC of both equal); text that is not
// UTF-8 compares byte for byte.
bool same_pin_id(std::string_view a, std::string_view b);

// The pins snapshot of a kind as the widgets use it: none when absent or of a newer version.
std::optional<AlarmPinsSnapshot> usable_alarm_pins(const SnapshotStore& store);
std::optional<MetricPinsSnapshot> usable_metric_pins(const SnapshotStore& store);

class PinQuery {
 public:
  PinQuery(PinKind kind, SnapshotStore store) : kind_(kind), store_(std::move(store)) {}

  std::vector<PinEntity> all() const;
  std::vector<PinEntity> entities(const std::vector<std::string>& ids) const;
  std::vector<PinEntity> suggested() const { return all(); }
  std::optional<PinEntity> default_result() const;

 private:
  PinKind kind_;
  SnapshotStore store_;
};

}  // namespace calderix::widgets
