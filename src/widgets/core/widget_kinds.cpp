/*
 * Translates widget kinds to their strings and back by scanning kWidgets.
 */
#include "widgets/core/widget_kinds.hpp"

#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets {

const WidgetInfo& widget_info(WidgetKind kind) {
  for (const auto& info : kWidgets) {
    if (info.kind == kind) return info;
  }
  // Reached only for a value outside the table; the first entry keeps the returned reference
  // valid.
  return kWidgets.front();
}

std::string kind_id(WidgetKind kind) {
  return std::string(kAppGroup) + ".widgets." + std::string(widget_info(kind).short_name);
}

std::optional<WidgetKind> kind_from_id(std::string_view id) {
  for (const auto& info : kWidgets) {
    // Compares against the id kind_id builds, so both directions follow the same format and an id
    // with another group prefix is not recognised.
    if (kind_id(info.kind) == id) return info.kind;
  }
  return std::nullopt;
}

std::optional<WidgetKind> kind_from_short_name(std::string_view name) {
  for (const auto& info : kWidgets) {
    if (info.short_name == name) return info.kind;
  }
  return std::nullopt;
}

std::string_view size_name(WidgetSize size) { return size == WidgetSize::Medium ? "medium" : "small"; }

}  // namespace calderix::widgets
