// Who the program is: fixed when it is built.
#pragma once

#include <string_view>

namespace calderix {

inline constexpr std::string_view kProductName = "Calderix";
inline constexpr std::string_view kAppVersion = "1.0.6-beta.202610191706";
// Names the single-instance bus name and the desktop file.
inline constexpr std::string_view kAppId = "dev.calderix.Calderix";

}  // namespace calderix
