// A widget's timeline whatever its kind, for the host and the command line: the entries with
// their displays, and when to ask again; and the display the gallery shows for a kind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "widgets/core/providers.hpp"
#include "widgets/core/widget_kinds.hpp"
#include "widgets/render/widget_renderer.hpp"

namespace calderix::widgets::render {

struct AnyEntry {
  Millis date = 0;
  AnyDisplay display;
};

struct AnyTimeline {
  std::vector<AnyEntry> entries;
  Millis reload_at = 0;
};

AnyTimeline any_timeline(const SnapshotStore& store, WidgetKind kind, const std::optional<std::string>& pin, Millis now);

// The gallery's snapshot of a kind: the preview display unless there is data to show.
AnyDisplay gallery_display(const SnapshotStore& store, WidgetKind kind, const std::optional<std::string>& pin, Millis now);

}  // namespace calderix::widgets::render
