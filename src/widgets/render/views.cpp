/*
 * Draws the parts the widgets share: the centre-less message layout, the problem notice and the
 * sparkline. Each takes its place in the painter's coordinates and records what it draws, directly
 * or through the painter's text and symbol calls. The notice comes as a pair: problem_height tells
 * a caller how much room to keep, and draw_problem then fills it, both from the same row and
 * style.
 */
#include "widgets/render/views.hpp"

#include "widgets/core/sparkline.hpp"
#include "widgets/core/time_text.hpp"
#include "widgets/render/symbols.hpp"

namespace calderix::widgets::render {

namespace {

constexpr double kPadding = 16;
constexpr double kLabelGap = 3;

// The symbol is empty for a notice of text alone.
struct ProblemRow {
  std::optional<std::string> symbol;
  std::string text;
};

// Only one notice is shown, in this order: an expired sign-in hides an error, and an error hides
// the note about old data. Null means there is nothing to report.
std::optional<ProblemRow> problem_row(const ProblemView& p) {
  if (p.auth_expired) return ProblemRow{"person.crop.circle.badge.exclamationmark", "Sign in to " + p.profile};
  if (p.error) return ProblemRow{"exclamationmark.triangle.fill", *p.error};
  if (p.stale) return ProblemRow{std::nullopt, "Last updated " + relative(p.updated, p.now)};
  return std::nullopt;
}

// Shared by measuring and drawing. One line at a fixed size means that the width changes where the
// text is cut, not the size it is set in.
TextStyle problem_style() { return TextStyle{11, Weight::Medium, palette::warning, 1, Cut::End}; }

// Saves and restores the context, so that the dash pattern and the alpha do not carry over to
// later strokes. Dashes are 3 points on and 3 off.
void stroke_line(cairo_t* cr, double x0, double y0, double x1, double y1, const Rgb& c, double alpha, double width,
                 cairo_line_cap_t cap, cairo_line_join_t join, bool dashed) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), alpha);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_set_miter_limit(cr, 10);
  if (dashed) {
    const double dash[] = {3, 3};
    cairo_set_dash(cr, dash, 2, 0);
  }
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

// The same padding on all four sides: 158 by 158 gives a box of 126 by 126 at (16, 16). A side
// under 32 gives a negative size.
Box content_box(double width, double height) {
  return Box{kPadding, kPadding, width - 2 * kPadding, height - 2 * kPadding};
}

void draw_message(Painter& painter, const MessageView& m, const Box& area) {
  const auto heading = painter.fit(m.heading, {11, Weight::Medium, palette::secondary, 1, Cut::End}, area.w);
  painter.text("heading", heading, area.x, area.y);
  const auto detail = painter.fit(m.detail, {11, Weight::Regular, palette::tertiary, 3, Cut::End}, area.w);
  // With no line limit the title is never cut; each extra line pushes the symbol further up.
  const auto title = painter.fit(m.title, {15, Weight::Semibold, palette::primary, 0, Cut::End}, area.w);
  // Bottom up: the detail at the bottom, then the title and the symbol, 6 points apart.
  const double detail_y = area.bottom() - detail.height;
  // With a bottom of 142, a detail of 28, a title of 18 and a symbol of 20, the detail starts at
  // 114, the title at 90 and the symbol at 64.
  const double title_y = detail_y - 6 - title.height;
  const double symbol_y = title_y - 6 - m.symbol_size;
  draw_symbol(painter, m.symbol, area.x, symbol_y, m.symbol_size, palette::tertiary, Weight::Medium);
  painter.text("title", title, area.x, title_y);
  painter.text("detail", detail, area.x, detail_y);
}

void draw_locked(Painter& painter, const std::string& heading, const Box& area) {
  draw_message(painter, {heading, "lock.fill", "Hidden while locked", "Unlock your computer to see it.", 20}, area);
}

double problem_height(Painter& painter, const ProblemView& problem, double width) {
  const auto row = problem_row(problem);
  if (!row) return 0;
  // Measured at the full width, although draw_problem takes room for the symbol off it.
  return painter.fit(row->text, problem_style(), width).height;
}

void draw_problem(Painter& painter, const ProblemView& problem, double x, double y, double width) {
  const auto row = problem_row(problem);
  if (!row) return;
  double text_x = x;
  double text_width = width;
  // Stands for one line of the notice's font, so the symbol can be centred on the line: with a
  // height of 14, the 12-point symbol sits 1 below y.
  const auto probe = painter.fit("Ag", problem_style(), width);
  if (row->symbol) {
    const double size = 12;
    draw_symbol(painter, *row->symbol, x, y + (probe.height - size) / 2, size, palette::warning, Weight::Medium);
    // The text moves right by 15, the symbol and its gap, and loses as much width, so its right
    // limit stays where it was.
    text_x += size + kLabelGap;
    text_width -= size + kLabelGap;
  }
  painter.text("problem", painter.fit(row->text, problem_style(), text_width), text_x, y);
}

void draw_sparkline(Painter& painter, const std::vector<SnapshotPoint>& points, std::optional<double> threshold,
                    const Rgb& color, const Box& box) {
  cairo_t* cr = painter.cr();
  // The geometry is relative to the box, hence the translation below; recorded boxes use the
  // painter's coordinates.
  const auto g = sparkline_geometry(points, threshold, box.w, box.h);
  cairo_save(cr);
  cairo_translate(cr, box.x, box.y);
  // Without a line to draw, a plain divider marks the chart's place and the record says "empty".
  // This must come before g.line.front(), which needs at least one point.
  if (g.empty) {
    stroke_line(cr, 0, g.empty_y, box.w, g.empty_y, palette::divider, 1, 1, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER,
                false);
    cairo_restore(cr);
    painter.record({"chart", "empty", box, palette::divider, 0, Weight::Regular});
    return;
  }
  // The area under the line, fading from 22 % of the colour at the top to nothing at the bottom.
  cairo_pattern_t* fade = cairo_pattern_create_linear(box.w / 2, 0, box.w / 2, box.h);
  cairo_pattern_add_color_stop_rgba(fade, 0, color.red(), color.green(), color.blue(), 0.22);
  cairo_pattern_add_color_stop_rgba(fade, 1, color.red(), color.green(), color.blue(), 0);
  cairo_move_to(cr, g.line.front().x, g.line.front().y);
  for (std::size_t i = 1; i < g.line.size(); ++i) cairo_line_to(cr, g.line[i].x, g.line[i].y);
  // Runs down to the two bottom corners to close the area under the line.
  cairo_line_to(cr, box.w, box.h);
  cairo_line_to(cr, 0, box.h);
  cairo_close_path(cr);
  cairo_set_source(cr, fade);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this one can be dropped.
  cairo_pattern_destroy(fade);
  cairo_set_source_rgb(cr, color.red(), color.green(), color.blue());
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_miter_limit(cr, 10);
  // The fill consumed the path, so the line is traced again, this time without the bottom corners;
  // otherwise the stroke would outline the whole area.
  cairo_move_to(cr, g.line.front().x, g.line.front().y);
  for (std::size_t i = 1; i < g.line.size(); ++i) cairo_line_to(cr, g.line[i].x, g.line[i].y);
  cairo_stroke(cr);
  // Drawn last, so the dashed threshold lies on top of the line.
  if (g.threshold_y) {
    stroke_line(cr, 0, *g.threshold_y, box.w, *g.threshold_y, palette::danger, 0.8, 1, CAIRO_LINE_CAP_BUTT,
                CAIRO_LINE_JOIN_MITER, true);
  }
  cairo_restore(cr);
  painter.record({"chart", "line", box, color, 0, Weight::Regular});
  if (g.threshold_y) {
    // Adds box.y back, because threshold_y counts from the top of the chart.
    painter.record({"threshold", "", Box{box.x, box.y + *g.threshold_y, box.w, 1}, palette::danger, 0, Weight::Regular});
  }
}

}  // namespace calderix::widgets::render
