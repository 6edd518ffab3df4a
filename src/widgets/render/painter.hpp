// Drawing one widget on a cairo context with Pango text, a point per pixel, and recording what
// was drawn (role, shown text, box, colour, size, weight) so that tests and the command line can
// check a render without reading pixels. Text is fitted before it is drawn: shrunk down to its
// minimum scale, then cut at the end or in the middle with "…" within its line limit.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/core/palette.hpp"

namespace calderix::widgets::render {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double bottom() const { return y + h; }
  double right() const { return x + w; }
};

enum class Weight { Regular, Medium, Semibold };
std::string_view weight_name(Weight weight);

struct Element {
  std::string role;
  std::string text;
  Box box;
  Rgb color;
  double size = 0;
  Weight weight = Weight::Regular;
};

enum class Cut { End, Middle };

struct TextStyle {
  double size = 11;
  Weight weight = Weight::Regular;
  Rgb color = palette::primary;
  int max_lines = 1;         // 0: as many as the text needs
  Cut cut = Cut::End;
  double min_scale = 1.0;    // shrink down to size × min_scale before cutting
  bool tabular = false;      // digits of equal width
};

// A text fitted to a width: what is shown, at which size, and how much room it takes.
struct FittedText {
  std::string shown;
  TextStyle style;  // size is the size used
  double width = 0;
  double height = 0;
  double max_width = 0;
};

class Painter {
 public:
  Painter(cairo_t* cr, std::string font_family);

  FittedText fit(std::string_view text, const TextStyle& style, double max_width) const;
  // Draws a fitted text with its top-left corner at (x, y) and records it.
  Box text(std::string role, const FittedText& fitted, double x, double y);

  void fill_rect(const Box& box, const Rgb& color);
  void record(Element element) { elements_.push_back(std::move(element)); }

  cairo_t* cr() const { return cr_; }
  const std::string& family() const { return family_; }
  const std::vector<Element>& elements() const { return elements_; }

 private:
  cairo_t* cr_;
  std::string family_;
  std::vector<Element> elements_;
};

}  // namespace calderix::widgets::render
