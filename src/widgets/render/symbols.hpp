// The eight symbols the widgets name, drawn as our own cairo paths so that a render needs no icon
// theme: "bell.slash", "checkmark.circle.fill", "pause.circle.fill", "pin.slash", "hand.tap",
// "lock.fill", "person.crop.circle.badge.exclamationmark", "exclamationmark.triangle.fill".
#pragma once

#include <string_view>

#include "widgets/render/painter.hpp"

namespace calderix::widgets::render {

// Draws the named symbol in the square (x, y, size) and records it (role "symbol", text its name).
Box draw_symbol(Painter& painter, std::string_view name, double x, double y, double size, const Rgb& color,
                Weight weight = Weight::Regular);

bool is_known_symbol(std::string_view name);

}  // namespace calderix::widgets::render
