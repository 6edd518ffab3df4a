// The application's pictures: three icon variants the user can choose between ("dark", the
// default, "light" and "vermilion") and the menu-bar template icon, embedded as PNG bytes.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace calderix {

class Shell;

}  // namespace calderix

namespace calderix::desktop {

enum class AppIconVariant { Dark, Light, Vermilion };

// Exact, case-sensitive: "dark", "light" or "vermilion".
std::optional<AppIconVariant> parse_app_icon_variant(std::string_view text);

std::span<const unsigned char> app_icon_png(AppIconVariant variant);

// The menu-bar item's picture.
std::span<const unsigned char> tray_icon_png();

// Command `set_app_icon` body: UserError "Unknown app icon." for any other variant. The change
// itself happens on the main thread after the answer.
void set_app_icon(Shell& shell, std::string_view variant);

}  // namespace calderix::desktop
