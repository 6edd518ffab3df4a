/*
 * Formats colours as zero-padded uppercase hex: {20, 21, 24} gives "#141518".
 */
#include "widgets/core/palette.hpp"

#include <fmt/format.h>

namespace calderix::widgets {

std::string Rgb::hex() const { return fmt::format("#{:02X}{:02X}{:02X}", r, g, b); }

}  // namespace calderix::widgets
