// The widgets' nine colours (sRGB, full opacity, one value each: every widget is drawn dark).
#pragma once

#include <cstdint>
#include <string>

namespace calderix::widgets {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  double red() const { return r / 255.0; }
  double green() const { return g / 255.0; }
  double blue() const { return b / 255.0; }
  std::string hex() const;  // "#RRGGBB"
};

namespace palette {
inline constexpr Rgb background{20, 21, 24};
inline constexpr Rgb primary{230, 232, 235};
inline constexpr Rgb secondary{164, 170, 180};
inline constexpr Rgb tertiary{124, 131, 142};
inline constexpr Rgb danger{242, 113, 107};
inline constexpr Rgb success{76, 199, 144};
inline constexpr Rgb warning{229, 178, 90};
inline constexpr Rgb divider{36, 38, 43};
inline constexpr Rgb accent{127, 176, 255};
}  // namespace palette

}  // namespace calderix::widgets
