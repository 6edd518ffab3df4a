// The application's pictures: three icon variants the user can choose between ("dark", the
// default, "light" and "vermilion") and the menu-bar template icon, embedded as PNG bytes.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix {

class Shell;

enum class AppIconVariant { Dark, Light, Vermilion };

// Exact, case-sensitive: "dark", "light" or "vermilion".
std::optional<AppIconVariant> parse_app_icon_variant(std::string_view text);

std::span<const unsigned char> app_icon_png(AppIconVariant variant);
std::span<const unsigned char> tray_icon_png();

// Applies a picture as the icon of the program's windows; set once by the desktop program
// (the headless host has no windows and sets none). Runs on the main thread.
using AppIconHandler = std::function<void(std::span<const unsigned char> png)>;
void set_app_icon_handler(AppIconHandler handler);

// Command `set_app_icon` (`variant`): null, or UserError "Unknown app icon.". The change
// itself happens on the main thread after the answer.
Json set_app_icon(Shell& shell, std::string_view variant);

}  // namespace calderix
