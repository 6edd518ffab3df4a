/*
 * Draws a named symbol as vector paths at a given size and records it on the painter. draw_symbol
 * maps a 24-unit square onto the target, draw_path picks the shape by name, and shapes with a hole
 * are built in a cairo group so that the hole shows what lies behind the symbol. The names stand
 * both in a table, which is_known_symbol searches, and in the branches of draw_path, so a new
 * symbol needs an entry in each.
 */
#include "widgets/render/symbols.hpp"

#include <array>
#include <cmath>
#include <string>

namespace calderix::widgets::render {

namespace {

constexpr std::array<std::string_view, 8> kSymbols{
    "bell.slash",  "checkmark.circle.fill", "pause.circle.fill", "pin.slash",
    "hand.tap",    "lock.fill",             "person.crop.circle.badge.exclamationmark",
    "exclamationmark.triangle.fill"};

// Starts a new sub-path so that the arc is not joined by a line to an earlier current point.
void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// A shape cut out of a filled one: draw the cut in the background's absence by clearing with
// the operator, on a group so that only the symbol is affected.
void cut_begin(cairo_t* cr) { cairo_push_group(cr); }
// Paints the finished group over what was there before. Ending the group also restores the state
// saved when it began, such as line width and colour. The source is then the group itself, so a
// later shape must set its colour again.
void cut_end(cairo_t* cr) {
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
}

// CLEAR erases whatever the source colour is. Outside a group it would erase the widget's
// background as well.
void set_clear(cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR); }
void set_over(cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_OVER); }

// Every path below is drawn in a 24×24 square.
void draw_path(cairo_t* cr, std::string_view name, const Rgb& c, double stroke) {
  cairo_set_source_rgb(cr, c.red(), c.green(), c.blue());
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, stroke);
  // An outlined bell, a short line below it for the clapper, and a corner-to-corner slash, each
  // stroked on its own.
  if (name == "bell.slash") {
    cairo_move_to(cr, 6, 17);
    cairo_line_to(cr, 6, 11);
    cairo_curve_to(cr, 6, 7, 8.5, 4.5, 12, 4.5);
    cairo_curve_to(cr, 15.5, 4.5, 18, 7, 18, 11);
    cairo_line_to(cr, 18, 17);
    cairo_line_to(cr, 20, 19);
    cairo_line_to(cr, 4, 19);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, 21.5);
    cairo_line_to(cr, 14, 21.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 3);
    cairo_line_to(cr, 21, 21);
    cairo_stroke(cr);
  } else if (name == "checkmark.circle.fill" || name == "pause.circle.fill") {
    // Fills the disc inside a group, then erases either a tick or two bars from it. The tick has a
    // fixed width of 2.6, so the weight does not change these two symbols.
    cut_begin(cr);
    cairo_set_source_rgb(cr, c.red(), c.green(), c.blue());
    circle(cr, 12, 12, 11);
    cairo_fill(cr);
    set_clear(cr);
    cairo_set_line_width(cr, 2.6);
    if (name == "checkmark.circle.fill") {
      cairo_move_to(cr, 7, 12.5);
      cairo_line_to(cr, 10.5, 16);
      cairo_line_to(cr, 17, 8.5);
      cairo_stroke(cr);
    } else {
      cairo_rectangle(cr, 8.5, 7, 2.5, 10);
      cairo_rectangle(cr, 13, 7, 2.5, 10);
      cairo_fill(cr);
    }
    set_over(cr);
    cut_end(cr);
  } else if (name == "pin.slash") {
    cairo_move_to(cr, 9, 3);
    cairo_line_to(cr, 15, 3);
    cairo_line_to(cr, 14, 9);
    cairo_line_to(cr, 17.5, 13);
    cairo_line_to(cr, 6.5, 13);
    cairo_line_to(cr, 10, 9);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 13);
    cairo_line_to(cr, 12, 21);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 3);
    cairo_line_to(cr, 21, 21);
    cairo_stroke(cr);
  } else if (name == "hand.tap") {
    // The ring is stroked first, which also empties the path; the finger and the hand are then two
    // sub-paths of one stroke.
    circle(cr, 10, 6, 3.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 10, 6);
    cairo_line_to(cr, 10, 17);
    cairo_line_to(cr, 8, 15);
    cairo_move_to(cr, 10, 12);
    cairo_curve_to(cr, 12, 11, 18, 11, 18, 14);
    cairo_line_to(cr, 17, 21);
    cairo_line_to(cr, 11, 21);
    cairo_line_to(cr, 8, 15);
    cairo_stroke(cr);
  } else if (name == "lock.fill") {
    cairo_move_to(cr, 7.5, 11);
    cairo_line_to(cr, 7.5, 7.5);
    cairo_curve_to(cr, 7.5, 2.5, 16.5, 2.5, 16.5, 7.5);
    cairo_line_to(cr, 16.5, 11);
    // The shackle has its own width, whatever the weight.
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    // The body starts at 10.5, above the shackle's ends at 11, so no gap shows between them.
    cairo_rectangle(cr, 5, 10.5, 14, 11);
    cairo_fill(cr);
  } else if (name == "person.crop.circle.badge.exclamationmark") {
    circle(cr, 10.5, 12, 9);
    cairo_stroke(cr);
    circle(cr, 10.5, 9.5, 3);
    cairo_fill(cr);
    cairo_move_to(cr, 5, 18);
    cairo_curve_to(cr, 6.5, 13.5, 14.5, 13.5, 16, 18);
    cairo_fill(cr);
    // The badge gets a group of its own, so that clearing the exclamation mark cuts only the badge
    // and not the person already drawn beneath it.
    cut_begin(cr);
    cairo_set_source_rgb(cr, c.red(), c.green(), c.blue());
    circle(cr, 19, 5.5, 4.5);
    cairo_fill(cr);
    set_clear(cr);
    cairo_rectangle(cr, 18.2, 2.5, 1.6, 4);
    cairo_fill(cr);
    circle(cr, 19, 8.3, 0.9);
    cairo_fill(cr);
    set_over(cr);
    cut_end(cr);
  } else if (name == "exclamationmark.triangle.fill") {
    cut_begin(cr);
    cairo_set_source_rgb(cr, c.red(), c.green(), c.blue());
    cairo_move_to(cr, 12, 2.5);
    cairo_line_to(cr, 22.5, 21);
    cairo_line_to(cr, 1.5, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
    set_clear(cr);
    // The bar and the dot of the exclamation mark are cleared from the filled triangle.
    cairo_rectangle(cr, 10.8, 8, 2.4, 7.5);
    cairo_fill(cr);
    circle(cr, 12, 18, 1.4);
    cairo_fill(cr);
    set_over(cr);
    cut_end(cr);
  }
}

}  // namespace

// Compares the whole name, with case; a prefix such as "bell" is not known.
bool is_known_symbol(std::string_view name) {
  for (auto s : kSymbols) {
    if (s == name) return true;
  }
  return false;
}

Box draw_symbol(Painter& painter, std::string_view name, double x, double y, double size, const Rgb& color,
                Weight weight) {
  cairo_t* cr = painter.cr();
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // The stroke width is scaled along with the shape: at size 12 the factor is 0.5, and a Medium
  // stroke of 2.1 comes out 1.05 points wide. The size must not be zero, since cairo puts a
  // context with a matrix it can't invert into an error state.
  cairo_scale(cr, size / 24.0, size / 24.0);
  const double stroke = weight == Weight::Semibold ? 2.4 : weight == Weight::Medium ? 2.1 : 1.8;
  // A name that matches no branch paints nothing, yet the symbol is recorded all the same.
  draw_path(cr, name, color, stroke);
  cairo_restore(cr);
  const Box box{x, y, size, size};
  painter.record({"symbol", std::string(name), box, color, size, weight});
  return box;
}

}  // namespace calderix::widgets::render
