// The two pin widgets: a pinned alarm (name, state badge, chart against the threshold, footer)
// and a pinned metric (label, latest value, chart, footer; in the medium size the place and the
// min, max and average of the points).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "widgets/core/time_text.hpp"
#include "widgets/core/value_format.hpp"
#include "widgets/render/symbols.hpp"
#include "widgets/render/views.hpp"
#include "widgets/render/widget_views.hpp"

namespace calderix::widgets::render {

namespace {

constexpr std::string_view kAlarmHeading = "CloudWatch alarm";
constexpr std::string_view kMetricHeading = "CloudWatch metric";
constexpr std::string_view kSep = " \u00b7 ";
constexpr std::string_view kDash = "\u2014";

// Works for both pin types because they name these fields alike.
template <class Pin>
ProblemView problem_of(const Pinned<Pin>& s, Millis now) {
  return ProblemView{s.pin.profile, s.pin.error, s.pin.authExpired, s.stale, s.updated, now};
}

// The footer: the problem notice when there is one, else the given text.
double footer_height(Painter& p, const ProblemView& problem, bool has_problem, const FittedText& text, double width) {
  // draw_footer must get the same problem, flag and width, since callers subtract this height from
  // the bottom edge to find the footer's y.
  return has_problem ? problem_height(p, problem, width) : text.height;
}
void draw_footer(Painter& p, const ProblemView& problem, bool has_problem, const FittedText& text, double x, double y,
                 double width) {
  if (has_problem) {
    draw_problem(p, problem, x, y, width);
  } else {
    p.text("footer", text, x, y);
  }
}

// ---- alarm pin ----

std::string state_text(const std::optional<std::string>& state) {
  // An empty optional is unequal to every string, so a missing state and an unfamiliar one both
  // end up as "Unknown".
  if (state == "ALARM") return "In alarm";
  if (state == "OK") return "OK";
  if (state == "INSUFFICIENT_DATA") return "Insufficient data";
  return "Unknown";
}

Rgb state_color(const std::optional<std::string>& state) {
  if (state == "ALARM") return palette::danger;
  if (state == "OK") return palette::success;
  return palette::tertiary;
}

// Takes the first thing it has: the latest value, with the threshold after a slash if there is
// one, and its time; else how long ago the state changed; else the profile and region.
std::string alarm_footer_text(const AlarmPin& pin, Millis now) {
  if (pin.latest) {
    std::string text = format_value(pin.latest->v, pin.unit);
    if (pin.threshold) text += " / " + format_value(*pin.threshold, pin.unit);
    return text + std::string(kSep) + time_of_day(pin.latest->t);
  }
  if (pin.stateUpdatedMs) return "Since " + relative(*pin.stateUpdatedMs, now);
  return pin.profile + std::string(kSep) + pin.region;
}

// Holds the fitted text together with the dot's colour, so the badge's height is known before it
// is drawn.
struct Badge {
  FittedText text;
  Rgb color;
  double height() const { return text.height; }
};

// With a problem the last known state is still named, but in grey, as it may no longer hold. The
// 12 points taken off the width are the 7-point dot and a 5-point gap, and must match the text
// offset in draw_badge. The text may shrink from 15 to 10.5 points before it is cut.
Badge fit_badge(Painter& p, const Pinned<AlarmPin>& s, double width) {
  const Rgb color = s.has_problem() ? palette::tertiary : state_color(s.pin.state);
  return {p.fit(state_text(s.pin.state), {15, Weight::Semibold, color, 1, Cut::End, 0.7}, width - 12), color};
}

void draw_badge(Painter& p, const Badge& badge, double x, double y) {
  // Centres the 7-point dot on the text: for a height of 18 it starts 5.5 below y.
  const double dot_y = y + (badge.height() - 7) / 2;
  cairo_t* cr = p.cr();
  cairo_set_source_rgb(cr, badge.color.red(), badge.color.green(), badge.color.blue());
  // Without a new sub-path, cairo would join a current point left by earlier drawing to the start
  // of the arc with a line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + 3.5, dot_y + 3.5, 3.5, 0, 2 * M_PI);
  cairo_fill(cr);
  // The dot is painted straight on the context, so it has to be recorded by hand.
  p.record({"badgeDot", "", Box{x, dot_y, 7, 7}, badge.color, 0, Weight::Regular});
  p.text("state", badge.text, x + 12, y);
}

// An alarm with a metric name but no points still gets a chart; only one with neither goes
// without.
bool alarm_has_chart(const AlarmPin& pin) { return !(pin.points.empty() && !pin.metricName); }

Rgb alarm_chart_color(const Pinned<AlarmPin>& s) {
  if (s.has_problem()) return palette::tertiary;
  return s.pin.state == "ALARM" ? palette::danger : palette::accent;
}

// Fits every left-column text first, since the positions depend on the heights. The small size
// stacks name, badge and chart in one column, with the footer held to the bottom edge and the
// chart taking what is left. The medium size keeps name, badge and footer in a 128-point column
// and gives the rest to the chart, with the alarm's reason under it.
void draw_alarm_pinned(Painter& p, const Pinned<AlarmPin>& s, Millis now, bool medium, const Box& area) {
  const auto& pin = s.pin;
  const ProblemView problem = problem_of(s, now);
  const bool bad = s.has_problem();
  const double left_w = medium ? 128 : area.w;
  const auto name = p.fit(pin.label, {12, Weight::Semibold, palette::primary, 2, Cut::Middle}, left_w);
  const Badge badge = fit_badge(p, s, left_w);
  const auto footer_text = p.fit(alarm_footer_text(pin, now), {11, Weight::Regular, palette::tertiary, 1, Cut::End, 0.85}, left_w);
  const double footer_h = footer_height(p, problem, bad, footer_text, left_w);

  p.text("label", name, area.x, area.y);
  draw_badge(p, badge, area.x, area.y + name.height + 4);
  draw_footer(p, problem, bad, footer_text, area.x, area.bottom() - footer_h, left_w);
  if (!medium) {
    const double chart_y = area.y + name.height + 4 + badge.height() + 4;
    // What remains between the badge and the footer, less a 4-point gap on each side. In an area
    // from 16 to 142 with a name of 30, a badge of 18 and a footer of 14, the chart starts at 72
    // and is 52 high.
    const double chart_h = area.bottom() - footer_h - 4 - chart_y;
    // A tall name can use up the room, which makes the height zero or negative; the chart is then
    // left out.
    if (alarm_has_chart(pin) && chart_h > 0) {
      draw_sparkline(p, pin.points, pin.threshold, alarm_chart_color(s), Box{area.x, chart_y, area.w, chart_h});
    }
    return;
  }
  // The columns are 14 points apart.
  const double right_x = area.x + left_w + 14;
  const double right_w = area.right() - right_x;
  double chart_bottom = area.bottom();
  if (!pin.reason.empty()) {
    const auto reason = p.fit(pin.reason, {10, Weight::Regular, palette::tertiary, 2, Cut::End}, right_w);
    // Takes the reason's height and a 6-point gap off the chart. With a bottom of 142 and a reason
    // of 26, the chart ends at 110 and the reason runs from 116 to 142.
    chart_bottom -= reason.height + 6;
    p.text("reason", reason, right_x, chart_bottom + 6);
  }
  if (alarm_has_chart(pin) && chart_bottom > area.y) {
    draw_sparkline(p, pin.points, pin.threshold, alarm_chart_color(s), Box{right_x, area.y, right_w, chart_bottom - area.y});
  }
}

// ---- metric ----

Rgb metric_chart_color(const Pinned<MetricPin>& s) { return s.has_problem() ? palette::tertiary : palette::accent; }

// A pin without a latest value shows a dash. The number may shrink to half size, 14 points, before
// it is cut, and its digits have equal width; a problem turns it grey.
FittedText fit_value(Painter& p, const Pinned<MetricPin>& s, double width) {
  const auto& pin = s.pin;
  const std::string text = pin.latest ? format_value(pin.latest->v, pin.unit) : std::string(kDash);
  return p.fit(text, {28, Weight::Semibold, s.has_problem() ? palette::tertiary : palette::primary, 1, Cut::End, 0.5, true},
               width);
}

std::string metric_footer_text(const MetricPin& pin) {
  if (pin.latest) return pin.stat + std::string(kSep) + time_of_day(pin.latest->t);
  return "No recent data";
}

// The figures come from the points of the chart, not from the latest value. Without points the
// optionals stay empty and all three columns show a dash.
void draw_stats(Painter& p, const MetricPin& pin, double x, double y, double width) {
  std::optional<double> min, max, avg;
  if (!pin.points.empty()) {
    double sum = 0;
    // The first point seeds min and max so that no artificial starting value can win. The loop
    // visits it again, which changes neither, and the sum counts it once.
    min = max = pin.points.front().v;
    for (const auto& point : pin.points) {
      min = std::min(*min, point.v);
      max = std::max(*max, point.v);
      sum += point.v;
    }
    avg = sum / static_cast<double>(pin.points.size());
  }
  const double column_w = width / 3;
  const std::pair<const char*, std::optional<double>> stats[] = {{"Min", min}, {"Max", max}, {"Avg", avg}};
  for (int i = 0; i < 3; ++i) {
    const double cx = x + column_w * i;
    const auto label = p.fit(stats[i].first, {10, Weight::Regular, palette::tertiary, 1}, column_w);
    p.text("statLabel", label, cx, y);
    const std::string text = stats[i].second ? format_value(*stats[i].second, pin.unit) : std::string(kDash);
    // Four points less than the column, so that a long value does not touch its neighbour.
    const auto value = p.fit(text, {12, Weight::Medium, palette::secondary, 1, Cut::End, 0.7, true}, column_w - 4);
    p.text("statValue", value, cx, y + label.height + 1);
  }
}

// Measures sample texts in the styles of draw_stats, plus the 1-point gap between label and value.
// A change of font size, weight or gap there has to be made here too, or the chart and the figures
// overlap or drift apart. The value is measured at full size, although draw_stats may shrink it.
double stats_height(Painter& p) {
  return p.fit("Min", {10, Weight::Regular, palette::tertiary, 1}, 100).height + 1 +
         p.fit("0", {12, Weight::Medium, palette::secondary, 1}, 100).height;
}

// Small: label, value, chart and footer in one column. Medium: label, place, value and footer on
// the left, and the chart above the three figures on the right. The footer's height is worked out
// first, because both forms place other things against it.
void draw_metric_pinned(Painter& p, const Pinned<MetricPin>& s, Millis now, bool medium, const Box& area) {
  const auto& pin = s.pin;
  const ProblemView problem = problem_of(s, now);
  const bool bad = s.has_problem();
  const double left_w = medium ? 128 : area.w;
  const auto header = p.fit(pin.label, {11, Weight::Medium, palette::secondary, 1, Cut::Middle}, left_w);
  const auto value = fit_value(p, s, left_w);
  const auto footer_text = p.fit(metric_footer_text(pin), {11, Weight::Regular, palette::tertiary, 1, Cut::End}, left_w);
  const double footer_h = footer_height(p, problem, bad, footer_text, left_w);

  p.text("label", header, area.x, area.y);
  draw_footer(p, problem, bad, footer_text, area.x, area.bottom() - footer_h, left_w);
  if (!medium) {
    const double value_y = area.y + header.height + 4;
    p.text("value", value, area.x, value_y);
    const double chart_y = value_y + value.height + 4;
    const double chart_h = area.bottom() - footer_h - 4 - chart_y;
    // A metric has no threshold to draw. As with the alarm, a chart without room is skipped.
    if (chart_h > 0) draw_sparkline(p, pin.points, std::nullopt, metric_chart_color(s), Box{area.x, chart_y, area.w, chart_h});
    return;
  }
  const auto place = p.fit(pin.profile + std::string(kSep) + pin.region, {10, Weight::Regular, palette::tertiary, 1, Cut::Middle},
                           left_w);
  const double place_y = area.y + header.height + 2;
  p.text("place", place, area.x, place_y);
  const double top = place_y + place.height;
  const double bottom = area.bottom() - footer_h;
  // Centres the value between the place and the footer, but at least 4 points below the place when
  // room is short. With top 50, bottom 128 and a value of 34, the offset is 22 and the value
  // starts at 72.
  p.text("value", value, area.x, top + std::max(4.0, (bottom - top - value.height) / 2));

  const double right_x = area.x + left_w + 14;
  const double right_w = area.right() - right_x;
  const double stats_h = stats_height(p);
  // The figures end on the area's bottom edge: with a height of 126 and figures of 28, the chart
  // gets 92 and the figures start 98 below the top.
  const double chart_h = area.h - stats_h - 6;
  draw_sparkline(p, pin.points, std::nullopt, metric_chart_color(s), Box{right_x, area.y, right_w, chart_h});
  draw_stats(p, pin, right_x, area.y + chart_h + 6, right_w);
}

}  // namespace

// Three of the cases have no pin to show, so each draws a message and returns. Only Pinned leaves
// the switch and reads display.pinned.
void draw_alarm_pin(Painter& p, const AlarmPinDisplay& display, Millis now, bool medium, const Box& area) {
  const std::string heading(kAlarmHeading);
  switch (display.kind) {
    case AlarmPinDisplay::Case::NotPinned:
      draw_message(p, {heading, "pin.slash", "Not pinned", "In Calderix, open an alarm and use Add to widget."}, area);
      return;
    case AlarmPinDisplay::Case::Choose:
      draw_message(p, {heading, "hand.tap", "Choose an alarm", "Edit the widget to pick one of your pinned alarms."}, area);
      return;
    case AlarmPinDisplay::Case::Removed:
      draw_message(p, {heading, "pin.slash", "Not pinned", "This alarm was removed in Calderix. Edit the widget to choose another."},
                   area);
      return;
    case AlarmPinDisplay::Case::Pinned: break;
  }
  draw_alarm_pinned(p, display.pinned, now, medium, area);
}

// Takes the same path as draw_alarm_pin, with texts for a metric.
void draw_metric(Painter& p, const MetricDisplay& display, Millis now, bool medium, const Box& area) {
  const std::string heading(kMetricHeading);
  switch (display.kind) {
    case MetricDisplay::Case::NotPinned:
      draw_message(p, {heading, "pin.slash", "Not pinned", "In Calderix, use Add to widget on a CloudWatch chart."}, area);
      return;
    case MetricDisplay::Case::Choose:
      draw_message(p, {heading, "hand.tap", "Choose a metric", "Edit the widget to pick one of your pinned metrics."}, area);
      return;
    case MetricDisplay::Case::Removed:
      draw_message(p, {heading, "pin.slash", "Not pinned", "This metric was removed in Calderix. Edit the widget to choose another."},
                   area);
      return;
    case MetricDisplay::Case::Pinned: break;
  }
  draw_metric_pinned(p, display.pinned, now, medium, area);
}

}  // namespace calderix::widgets::render
