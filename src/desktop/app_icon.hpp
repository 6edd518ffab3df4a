// The application's pictures: three icon variants the user can choose between ("dark", the
// default, "light" and "vermilion") and the menu-bar template icon, embedded as PNG bytes.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix {

class Shell;

enum class AppIconVariant { Dark, Light, Vermilion };

// Exact, case-sensitive: "dark", "light" or "vermilion".
std::optional<AppIconVariant> parse_app_icon_variant(std::string_view text);

std::span<const unsigned char> app_icon_png(AppIconVariant variant);
std::span<const unsigned char> tray_icon_png();

// Command `set_app_icon` (`variant`): null, or UserError "Unknown app icon.". The shell's
// main thread changes the windows' picture after the answer.
Json set_app_icon(Shell& shell, std::string_view variant);

}  // namespace calderix
