/*
 * Paints one widget on a cairo context and reports what was painted, as data and as files.
 * write_png makes the surface and hands its context to render_widget, which fills the background
 * and picks the view from the type held in the request's display. The elements the painter
 * recorded come back in Rendered, and dump_json prints them together with the kind and size of the
 * same request, so the picture and its dump must come from one request.
 */
#include "widgets/render/widget_renderer.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/json/json.hpp"
#include "widgets/render/views.hpp"
#include "widgets/render/widget_views.hpp"

namespace calderix::widgets::render {

namespace {

// Keeps coordinates in the dump to two decimals: 12.346 becomes 1234.6, rounds to 1235 and gives
// 12.35.
double round2(double v) { return std::round(v * 100) / 100; }

}  // namespace

std::string font_family(const std::string& desktop_family) {
  // A variable that is set but empty counts as unset, so the caller's family still applies.
  if (const char* env = std::getenv("CALDERIX_WIDGETS_FONT"); env && *env) return env;
  return desktop_family.empty() ? "Sans" : desktop_family;
}

Rendered render_widget(cairo_t* cr, const RenderRequest& request) {
  const double width = widget_width(request.size);
  const double height = kWidgetHeight;
  Painter painter(cr, request.font_family.empty() ? font_family() : request.font_family);
  // Paired with the restore below, so that clips, colors or transforms set while drawing do not
  // stay on the caller's context.
  cairo_save(cr);
  painter.fill_rect(Box{0, 0, width, height}, palette::background);
  const Box area = content_box(width, height);
  const bool medium = request.size == WidgetSize::Medium;
  Rendered out;
  std::visit(
      [&](const auto& display) {
        using T = std::decay_t<decltype(display)>;
        out.display_case = std::string(case_name(display));
        if constexpr (std::is_same_v<T, AlarmsDisplay>) {
          out.link = link_for(display);
        } else if constexpr (std::is_same_v<T, AlarmPinDisplay>) {
          out.link = link_for(display);
        } else {
          out.link = link_for(display);
        }
        // The case name and link are already set here, so a locked widget still reports both; only
        // the drawing changes.
        if (request.locked) {
          draw_locked(painter, std::string(widget_info(request.kind).heading), area);
        } else if constexpr (std::is_same_v<T, AlarmsDisplay>) {
          draw_alarms(painter, display, request.now, medium, area);
        } else if constexpr (std::is_same_v<T, AlarmPinDisplay>) {
          draw_alarm_pin(painter, display, request.now, medium, area);
        } else {
          draw_metric(painter, display, request.now, medium, area);
        }
      },
      request.display);
  cairo_restore(cr);
  out.elements = painter.elements();
  return out;
}

std::string dump_json(const RenderRequest& request, const Rendered& rendered) {
  Json elements = Json::array();
  for (const auto& e : rendered.elements) {
    Json item = Json::object();
    item["role"] = e.role;
    item["text"] = e.text;
    item["box"] = Json{{"x", round2(e.box.x)}, {"y", round2(e.box.y)}, {"w", round2(e.box.w)}, {"h", round2(e.box.h)}};
    item["color"] = e.color.hex();
    item["size"] = round2(e.size);
    item["weight"] = std::string(weight_name(e.weight));
    elements.push_back(std::move(item));
  }
  Json root = Json::object();
  root["kind"] = std::string(widget_info(request.kind).short_name);
  root["family"] = std::string(size_name(request.size));
  root["display"] = rendered.display_case;
  // The key is written as null when there is no link, so readers of the dump can rely on its
  // presence.
  root["link"] = rendered.link ? Json(*rendered.link) : Json(nullptr);
  root["elements"] = std::move(elements);
  return root.dump(2) + "\n";
}

bool write_png(const RenderRequest& request, const std::filesystem::path& png, const std::filesystem::path& dump) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widget_width(request.size), kWidgetHeight);
  cairo_t* cr = cairo_create(surface);
  const Rendered rendered = render_widget(cr, request);
  cairo_destroy(cr);
  const bool png_ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // The dump is written even when the PNG failed; the result needs both.
  std::ofstream out(dump, std::ios::binary | std::ios::trunc);
  out << dump_json(request, rendered);
  // Closing flushes the buffer, so a write error that shows up only then still reaches good().
  out.close();
  return png_ok && out.good();
}

}  // namespace calderix::widgets::render
