/*
 * Turns the page's measurements into an ordered list of findings, passed ones included. Two gates
 * come first: without rows, or without an opened instance, the list ends early and no geometry is
 * judged. After that, a missing box yields one failed finding and the comparisons that need it are
 * skipped, so the number of findings varies with the input.
 */
#include "shell/smoke_layout.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <optional>

namespace calderix {

namespace {

// Box edges may land on fractions of a pixel; a pixel either way counts as touching.
constexpr double kTolerance = 1.0;
// Below these widths a pane is squeezed out of use (the window opens 1200 px wide).
constexpr double kMinListWidth = 180;
// Both minimums fit the opening width together: 180 + 600 leaves 420 of the 1200 px to spare.
constexpr double kMinDetailWidth = 600;

// A rectangle with its origin at the top left and y growing downwards, so bottom() is the larger
// y.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

// None when the key is absent or its value is null or another non-object. A member missing from an
// object reads as 0, so a partial box is still judged.
std::optional<Box> box_of(const Json& measured, const char* key) {
  const auto it = measured.find(key);
  if (it == measured.end() || !it->is_object()) return std::nullopt;
  return Box{it->value("x", 0.0), it->value("y", 0.0), it->value("width", 0.0), it->value("height", 0.0)};
}

// The limit is inclusive: 799 and 800 are near, 798.9 and 800 are not.
bool near(double a, double b) { return std::abs(a - b) <= kTolerance; }

}  // namespace

std::vector<LayoutFinding> judge_ec2_layout(const Json& measured) {
  std::vector<LayoutFinding> out;
  // Appends a finding whatever its outcome; it looks nothing up.
  auto find = [&](bool ok, std::string what) { out.push_back({ok, std::move(what)}); };

  // measured is const, so operator[] cannot create a missing key and contains() has to be asked
  // first. The conditional yields a temporary, which the reference keeps alive to the end of the
  // function.
  const Json& rows = measured.contains("rows") ? measured["rows"] : Json();
  const std::size_t count = rows.is_array() ? rows.size() : 0;
  // Missing rows, rows that are not an array and an empty array all end here, with the list's own
  // text quoted to show what the page displayed instead.
  if (count == 0) {
    find(false, fmt::format("instance list: no instances appeared before the deadline; the list reads \"{}\"",
                            measured.value("listText", "")));
    return out;
  }
  find(true, fmt::format("instance list: the endpoint's instances are listed ({} rows)", count));
  if (!measured.value("opened", false)) {
    find(false, "instance detail: the selected instance did not open before the deadline");
    return out;
  }
  find(true, "instance detail: the selected instance opened");

  // Without a window object both sizes are 0, so a box ending at y=800 fails the bottom check
  // rather than being skipped.
  const Json& window = measured.contains("window") ? measured["window"] : Json::object();
  const double width = window.value("width", 0.0);
  const double height = window.value("height", 0.0);
  const auto list = box_of(measured, "list");
  const auto detail = box_of(measured, "detail");
  const auto tabs = box_of(measured, "tabs");
  if (!list) find(false, "instance list: no box on the page");
  if (!detail) find(false, "instance detail: no box on the page");
  if (!tabs) find(false, "filter tabs: no box on the page");

  if (list && detail) {
    // Only overlap fails, and a gap of any width passes. With the list ending at x=320, a detail
    // starting at 319.5 passes (320 <= 320.5) and one starting at 318 fails.
    find(list->right() <= detail->x + kTolerance,
         fmt::format("instance detail: beside the list (list ends at x={:.1f}, detail starts at x={:.1f})",
                     list->right(), detail->x));
    find(near(list->y, detail->y),
         fmt::format("instance detail: starts as high as the list (list at y={:.1f}, detail at y={:.1f})", list->y,
                     detail->y));
  }
  if (list) {
    // Near works in both directions, so a list that stops short of the window's bottom fails just
    // as one that runs past it does. In a window 800 high, a bottom at 799.6 passes and one at 790
    // fails.
    find(near(list->bottom(), height),
         fmt::format("instance list: reaches the bottom of the window (bottom at y={:.1f}, window {:.0f} high)",
                     list->bottom(), height));
    // The minimum widths get no tolerance: 179.9 fails.
    find(list->width >= kMinListWidth,
         fmt::format("instance list: at least {} wide (measured {:.1f})", kMinListWidth, list->width));
  }
  if (detail) {
    find(near(detail->bottom(), height),
         fmt::format("instance detail: reaches the bottom of the window (bottom at y={:.1f}, window {:.0f} high)",
                     detail->bottom(), height));
    find(near(detail->right(), width),
         fmt::format("instance detail: reaches the right edge of the window (right at x={:.1f}, window {:.0f} wide)",
                     detail->right(), width));
    find(detail->width >= kMinDetailWidth,
         fmt::format("instance detail: at least {} wide (measured {:.1f})", kMinDetailWidth, detail->width));
  }
  if (list && tabs) {
    // Each side has its own pixel of slack. For a list from 0 to 320, tabs from -0.5 to 320.8 pass
    // and tabs ending at 322 fail.
    find(tabs->x >= list->x - kTolerance && tabs->right() <= list->right() + kTolerance,
         fmt::format("filter tabs: inside the list (tabs from x={:.1f} to {:.1f}, list from x={:.1f} to {:.1f})",
                     tabs->x, tabs->right(), list->x, list->right()));
  }
  const Json& clipped = measured.contains("clippedTabs") ? measured["clippedTabs"] : Json::array();
  std::vector<std::string> cut;
  // A value that is not an array puts this marker in the list, which makes the finding below fail
  // instead of passing for want of entries.
  if (!clipped.is_array()) cut.emplace_back("(not measured)");
  for (const Json& text : clipped.is_array() ? clipped : Json::array())
    cut.push_back(text.is_string() ? text.get<std::string>() : text.dump());
  // One finding covers all the tabs; it passes only when nothing was collected, and otherwise
  // names every entry.
  find(cut.empty(), cut.empty() ? std::string("filter tabs: no count is cut off")
                                : fmt::format("filter tabs: cut off: {}", fmt::join(cut, ", ")));
  return out;
}

}  // namespace calderix
