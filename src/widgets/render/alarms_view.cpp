// The alarms widget: the firing count with its heading and footer; in the medium size, beside it,
// a 1-point divider and the newest firing alarms.
#include <fmt/format.h>

#include "widgets/core/time_text.hpp"
#include "widgets/render/symbols.hpp"
#include "widgets/render/views.hpp"
#include "widgets/render/widget_views.hpp"

namespace calderix::widgets::render {

namespace {

constexpr std::string_view kHeading = "Alarms firing";

// The footer's lines, top to bottom, fitted to the width.
struct FooterLine {
  std::string role;
  FittedText text;
  bool paused_symbol = false;
};

// Returns one to three lines: an optional paused line, then either two lines for stale data or one
// that joins the watched count and the age. It is never empty, which the caller's height sum
// relies on.
std::vector<FooterLine> footer_lines(Painter& p, const AlarmsWatching& w, Millis now, double width) {
  std::vector<FooterLine> lines;
  if (w.paused > 0) {
    // The 15 taken off is the 12-point symbol and the 3-point gap that draw_summary puts before
    // this text; a width of 118 leaves 103.
    lines.push_back({"paused", p.fit("Paused \u00b7 sign in", {11, Weight::Semibold, palette::warning, 1}, width - 15), true});
  }
  if (w.stale) {
    lines.push_back({"lastUpdated", p.fit("Last updated", {11, Weight::Regular, palette::warning, 1}, width)});
    lines.push_back({"updated", p.fit(relative(w.updated, now), {11, Weight::Regular, palette::tertiary, 1}, width)});
  } else {
    lines.push_back({"watched", p.fit(fmt::format("{} watched \u00b7 {}", w.watched, relative(w.updated, now)),
                                      {11, Weight::Regular, palette::tertiary, 1}, width)});
  }
  return lines;
}

// Works from both ends: the heading is fixed to the top, the footer to the bottom, and the count
// row is centred in what remains. The footer must therefore be fitted and measured before the
// count is placed.
void draw_summary(Painter& p, const AlarmsWatching& w, Millis now, const Box& area) {
  const auto heading = p.fit(kHeading, {11, Weight::Medium, palette::secondary, 1}, area.w);
  p.text("heading", heading, area.x, area.y);

  const auto lines = footer_lines(p, w, now, area.w);
  double footer_h = 0;
  for (const auto& line : lines) footer_h += line.text.height;
  // Gaps lie between lines only: three lines add 4 points, one adds none. The unsigned subtraction
  // needs at least one line.
  footer_h += 2.0 * (lines.size() - 1);

  // The count row: the all-clear symbol when nothing fires, then the count.
  const bool clear = w.firing == 0;
  // A 26-point symbol and a 6-point gap, so in a width of 118 the count has 86 left.
  const double symbol_w = clear ? 26 + 6 : 0;
  // Stale is tested first, so an old count is greyed even while alarms are firing.
  const Rgb count_color = w.stale ? palette::tertiary : w.firing > 0 ? palette::danger : palette::primary;
  const auto count = p.fit(fmt::format("{}", w.firing), {44, Weight::Semibold, count_color, 1, Cut::End, 0.5, true},
                           area.w - symbol_w);
  const double row_h = std::max(count.height, clear ? 26.0 : 0.0);
  const double free = area.h - heading.height - footer_h - row_h;
  // With 30 points free the row starts 15 below the heading; with 8 or less, or a negative amount,
  // it keeps 4.
  const double row_y = area.y + heading.height + std::max(4.0, free / 2);
  if (clear) {
    draw_symbol(p, "checkmark.circle.fill", area.x, row_y + (row_h - 26) / 2, 26,
                w.stale ? palette::tertiary : palette::success, Weight::Semibold);
  }
  p.text("count", count, area.x + symbol_w, row_y + (row_h - count.height) / 2);

  // Starts at the height measured above; the step of 2 below must match the gap in that sum, or
  // the last line would miss the bottom edge.
  double y = area.bottom() - footer_h;
  for (const auto& line : lines) {
    double x = area.x;
    if (line.paused_symbol) {
      draw_symbol(p, "pause.circle.fill", x, y + (line.text.height - 12) / 2, 12, palette::warning, Weight::Semibold);
      x += 12 + 3;
    }
    p.text(line.role, line.text, x, y);
    y += line.text.height + 2;
  }
}

void draw_list(Painter& p, const AlarmsWatching& w, const Box& area) {
  if (w.alarms.empty()) {
    // The list can be empty while the count is not, so the text depends on the count and does not
    // claim that all is quiet.
    const std::string text = w.firing == 0 ? "No watched alarms are in ALARM." : fmt::format("{} firing", w.firing);
    const auto fitted = p.fit(text, {12, Weight::Regular, palette::secondary, 0}, area.w);
    p.text("emptyList", fitted, area.x, area.y + (area.h - fitted.height) / 2);
    return;
  }
  double y = area.y;
  // At most three alarms are drawn, in the order given; nothing is sorted here.
  const std::size_t rows = std::min<std::size_t>(3, w.alarms.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const auto& alarm = w.alarms[i];
    // Names are cut in the middle, so both their start and their end stay readable.
    const auto name = p.fit(alarm.name, {12, Weight::Semibold, w.stale ? palette::secondary : palette::primary, 1,
                                         Cut::Middle}, area.w);
    p.text("alarmName", name, area.x, y);
    y += name.height + 1;
    const auto place = p.fit(alarm.profile + " \u00b7 " + alarm.region, {11, Weight::Regular, palette::tertiary, 1,
                                                                          Cut::Middle}, area.w);
    p.text("alarmPlace", place, area.x, y);
    y += place.height + 7;
  }
  // Uses the firing count and not the list's length: 5 firing gives "+2 more", while 3 gives no
  // line. It sits where a fourth row would begin.
  if (w.firing >= 4) {
    const auto more = p.fit(fmt::format("+{} more", w.firing - 3), {11, Weight::Regular, palette::tertiary, 1}, area.w);
    p.text("more", more, area.x, y);
  }
}

}  // namespace

// The first two cases draw a full message in either size and return, so `watching` is read only in
// the case that fills the widget.
void draw_alarms(Painter& p, const AlarmsDisplay& display, Millis now, bool medium, const Box& area) {
  switch (display.kind) {
    case AlarmsDisplay::Case::Unavailable:
      draw_message(p, {std::string(kHeading), "bell.slash", "Not watching", "Open Calderix and turn on alarm notifications.", 22},
                   area);
      return;
    case AlarmsDisplay::Case::NotWatching:
      draw_message(p, {std::string(kHeading), "bell.slash", "Not watching", "Alarm notifications are off in Calderix.", 22},
                   area);
      return;
    case AlarmsDisplay::Case::Watching: break;
  }
  const auto& w = display.watching;
  if (!medium) {
    draw_summary(p, w, now, area);
    return;
  }
  const Box summary{area.x, area.y, 118, area.h};
  draw_summary(p, w, now, summary);
  const Box divider{summary.right() + 14, area.y, 1, area.h};
  p.fill_rect(divider, palette::divider);
  p.record({"divider", "", divider, palette::divider, 0, Weight::Regular});
  // The list begins 147 points in (118 + 14 + 1 + 14) and takes the rest, so an area 300 wide
  // gives it 153.
  const double list_x = divider.right() + 14;
  draw_list(p, w, Box{list_x, area.y, area.right() - list_x, area.h});
}

}  // namespace calderix::widgets::render
