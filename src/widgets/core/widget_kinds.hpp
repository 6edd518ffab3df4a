// The three widgets the program offers, in the order the gallery lists them, with the kind
// strings kept in instances.json and the names and descriptions the gallery shows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::widgets {

enum class WidgetKind { Alarms, Alarm, Metric };
enum class WidgetSize { Small, Medium };

struct WidgetInfo {
  WidgetKind kind;
  std::string_view short_name;  // "alarms", "alarm", "metric": file names and command line
  std::string_view display_name;
  std::string_view description;
  std::string_view heading;     // the heading of its messages and of the lock message
};

// Alarms, metric, alarm pin: the bundle's order.
inline constexpr std::array<WidgetInfo, 3> kWidgets{{
    {WidgetKind::Alarms, "alarms", "Alarms firing", "CloudWatch alarms in ALARM across the profiles Calderix watches.",
     "Alarms firing"},
    {WidgetKind::Metric, "metric", "CloudWatch metric", "A metric you pinned in Calderix: its latest value and recent hours.",
     "CloudWatch metric"},
    {WidgetKind::Alarm, "alarm", "CloudWatch alarm",
     "One alarm you pinned in Calderix: its state and its metric against the threshold.", "CloudWatch alarm"},
}};

const WidgetInfo& widget_info(WidgetKind kind);

// "<bundle id>.widgets.alarms" and the like.
std::string kind_id(WidgetKind kind);
std::optional<WidgetKind> kind_from_id(std::string_view id);
std::optional<WidgetKind> kind_from_short_name(std::string_view name);

// 170×170 and 364×170 pixels, a point per pixel.
inline constexpr int kWidgetHeight = 170;
inline constexpr int widget_width(WidgetSize size) { return size == WidgetSize::Medium ? 364 : 170; }
std::string_view size_name(WidgetSize size);  // "small", "medium"

}  // namespace calderix::widgets
