/*
 * Finds how a text fits a width with Pango, paints it through cairo and keeps a list of what was
 * painted. fit() tries throwaway layouts, first at falling sizes and then at shorter cuts, and
 * hands back the text, style and measures that passed. text() rebuilds a layout from that result,
 * so a caller can place things by the measured height before anything is on the surface. Both go
 * through make_layout, which keeps the measured and the painted layout alike; a setting added to
 * only one side would break that.
 */
#include "widgets/render/painter.hpp"

#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace calderix::widgets::render {

namespace {

// A PangoLayout is a reference-counted GObject, so the unique_ptr has to drop a reference instead
// of calling delete.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

constexpr std::string_view kEllipsis = "\u2026";

int pango_weight(Weight weight) {
  switch (weight) {
    case Weight::Medium: return PANGO_WEIGHT_MEDIUM;
    case Weight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
    case Weight::Regular: break;
  }
  return PANGO_WEIGHT_NORMAL;
}

// The width limit is only given to the layout when more than one line is allowed; a one-line
// layout ignores max_width here and fit() checks it afterwards.
LayoutPtr make_layout(cairo_t* cr, const std::string& family, std::string_view text, const TextStyle& style,
                      double size, double max_width) {
  LayoutPtr layout(pango_cairo_create_layout(cr));
  // Grey antialiasing and unhinted metrics: a widget looks and measures the same in a window,
  // whatever the screen's settings, as in a PNG.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  // Pango copies the options, so they can be destroyed right after this call.
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  // An absolute size is not scaled by the font map's resolution, which keeps one point equal to
  // one cairo unit. Pango counts in 1/1024 units, so size 11 is passed as 11264.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(pango_weight(style.weight)));
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  if (style.tabular) {
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes ownership of the attribute; only the list itself is released below.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum=1"));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  // Without a width, a one-line text keeps its natural length, which is what fits() compares with
  // the limit. With a width, Pango breaks between words, and inside a word that is too long for a
  // line.
  if (style.max_lines != 1) {
    pango_layout_set_width(layout.get(), static_cast<int>(max_width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_single_paragraph_mode(layout.get(), style.max_lines == 1);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

struct Measure {
  double width = 0;
  double height = 0;
  int lines = 0;
};

// Uses the logical rectangle, not the ink, so the height follows the font's line height and not
// the letters that happen to occur. Pango units are divided back to points.
Measure measure(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE), pango_layout_get_line_count(layout)};
}

// One line is judged by width, with 0.01 of slack for rounding; wrapped text is judged by line
// count alone. A limit of 0 passes at once, so such a text is neither shrunk nor cut.
bool fits(const Measure& m, const TextStyle& style, double max_width) {
  if (style.max_lines == 1) return m.width <= max_width + 0.01;
  return style.max_lines == 0 || m.lines <= style.max_lines;
}

// Byte offsets of each character start, and the end.
std::vector<std::size_t> char_offsets(std::string_view text) {
  std::vector<std::size_t> out;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // g_utf8_find_next_char gives null after the last character, which is turned into end to stop
  // the loop. For "a…b" the result is 0, 1, 4, 5, as the ellipsis takes three bytes.
  for (const char* p = begin; p < end; p = g_utf8_find_next_char(p, end) ? g_utf8_find_next_char(p, end) : end) {
    out.push_back(static_cast<std::size_t>(p - begin));
  }
  out.push_back(text.size());
  return out;
}

// Keeps `keep` characters and adds the ellipsis on top of them. Cutting at the offsets never
// splits a UTF-8 sequence; offsets must come from char_offsets for this same text, and keep may
// not exceed its character count.
std::string cut_text(std::string_view text, const std::vector<std::size_t>& offsets, std::size_t keep, Cut cut) {
  const std::size_t chars = offsets.size() - 1;
  std::string out;
  if (cut == Cut::End) {
    out.assign(text.substr(0, offsets[keep]));
    // No white space before the ellipsis.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  } else {
    // The odd character goes to the head: "abcdefgh" with keep 5 becomes "abc…gh".
    const std::size_t head = (keep + 1) / 2;
    const std::size_t tail = keep - head;
    out.assign(text.substr(0, offsets[head]));
    out += kEllipsis;
    out.append(text.substr(offsets[chars - tail]));
    return out;
  }
  out += kEllipsis;
  return out;
}

}  // namespace

std::string_view weight_name(Weight weight) {
  switch (weight) {
    case Weight::Medium: return "medium";
    case Weight::Semibold: return "semibold";
    case Weight::Regular: break;
  }
  return "regular";
}

Painter::Painter(cairo_t* cr, std::string font_family) : cr_(cr), family_(std::move(font_family)) {}

FittedText Painter::fit(std::string_view input, const TextStyle& style, double max_width) const {
  // One line of a one-line text: line breaks become spaces.
  std::string text(input);
  if (style.max_lines == 1) {
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
  }
  // A negative width, as from a column with no room left, counts as zero.
  max_width = std::max(0.0, max_width);
  FittedText out;
  out.style = style;
  out.max_width = max_width;
  // Lays out the chosen text once more at the chosen size and fills in the result from it.
  auto accept = [&](std::string shown, double size) {
    const auto layout = make_layout(cr_, family_, shown, style, size, max_width);
    const Measure m = measure(layout.get());
    out.shown = std::move(shown);
    out.style.size = size;
    // Even a lone ellipsis can be wider than the limit, so the reported width is capped.
    out.width = std::min(m.width, max_width);
    out.height = m.height;
    return out;
  };
  {
    const auto layout = make_layout(cr_, family_, text, style, style.size, max_width);
    if (fits(measure(layout.get()), style, max_width)) return accept(text, style.size);
  }
  // Shrink in half-point steps down to the minimum scale.
  double size = style.size;
  const double min_size = style.size * style.min_scale;
  // The 1e-9 keeps a rounding error from losing the last step. Size 15 with scale 0.7 can go down
  // to 10.5; size 11 with scale 0.85 stops at 9.5, because 9 is below 9.35. With scale 1 the loop
  // does not run.
  while (size - 0.5 >= min_size - 1e-9) {
    size -= 0.5;
    const auto layout = make_layout(cr_, family_, text, style, size, max_width);
    if (fits(measure(layout.get()), style, max_width)) return accept(text, size);
  }
  size = std::max(min_size, size);
  // Cut: the most characters that still fit with the ellipsis.
  const auto offsets = char_offsets(text);
  std::size_t lo = 0;
  std::size_t hi = offsets.size() - 1;
  // Binary search for the largest count that fits. The midpoint rounds up so that lo = mid makes
  // progress: with lo 3 and hi 4 it tests 4, where rounding down would test 3 forever. Zero is not
  // tested, so if nothing fits the result is the ellipsis alone.
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    const auto layout = make_layout(cr_, family_, cut_text(text, offsets, mid, style.cut), style, size, max_width);
    if (fits(measure(layout.get()), style, max_width)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return accept(cut_text(text, offsets, lo, style.cut), size);
}

Box Painter::text(std::string role, const FittedText& fitted, double x, double y) {
  const Box box{x, y, fitted.width, fitted.height};
  // An empty text paints nothing but is still recorded below.
  if (!fitted.shown.empty()) {
    const auto layout = make_layout(cr_, family_, fitted.shown, fitted.style, fitted.style.size, fitted.max_width);
    cairo_save(cr_);
    // The clip spans the whole allowed width, while the recorded box has only the fitted width.
    cairo_rectangle(cr_, x, y, fitted.max_width, fitted.height);
    cairo_clip(cr_);
    cairo_set_source_rgb(cr_, fitted.style.color.red(), fitted.style.color.green(), fitted.style.color.blue());
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
  }
  elements_.push_back({std::move(role), fitted.shown, box, fitted.style.color, fitted.style.size, fitted.style.weight});
  return box;
}

// Leaves no entry in elements(), unlike text(); a caller that wants one must use record(). The
// context's source colour stays changed afterwards.
void Painter::fill_rect(const Box& box, const Rgb& color) {
  cairo_set_source_rgb(cr_, color.red(), color.green(), color.blue());
  cairo_rectangle(cr_, box.x, box.y, box.w, box.h);
  cairo_fill(cr_);
}

}  // namespace calderix::widgets::render
