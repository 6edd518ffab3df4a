// One widget drawn whole: the dark background, the kind's view of its display (or the lock
// message), and what was drawn, with the link a click opens. Renders go to cairo image surfaces
// for the command line and tests, or to a window's context in the host.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widgets/core/displays.hpp"
#include "widgets/core/widget_kinds.hpp"
#include "widgets/render/painter.hpp"

namespace calderix::widgets::render {

using AnyDisplay = std::variant<AlarmsDisplay, AlarmPinDisplay, MetricDisplay>;

struct RenderRequest {
  WidgetKind kind = WidgetKind::Alarms;
  WidgetSize size = WidgetSize::Small;
  AnyDisplay display;
  Millis now = 0;       // the entry's date
  bool locked = false;  // show the lock message instead of the content
  std::string font_family;
};

struct Rendered {
  std::vector<Element> elements;
  std::optional<std::string> link;
  std::string display_case;
};

// $CALDERIX_WIDGETS_FONT, else the family the caller found (the desktop's interface font), else "Sans".
std::string font_family(const std::string& desktop_family = "");

Rendered render_widget(cairo_t* cr, const RenderRequest& request);

// {"kind","family","display","link","elements":[{"role","text","box","color","size","weight"}]}
std::string dump_json(const RenderRequest& request, const Rendered& rendered);

// Writes the PNG and its .json dump beside it; false when either cannot be written.
bool write_png(const RenderRequest& request, const std::filesystem::path& png, const std::filesystem::path& dump);

}  // namespace calderix::widgets::render
