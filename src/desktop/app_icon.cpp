/*
 * Turns an icon name into one of three embedded PNG pictures and passes it to the shell on the
 * main thread. set_app_icon looks up the name, then checks that the shell takes main-thread tasks,
 * and only then queues the change, so either refusal leaves the icon as it was.
 */
#include "desktop/app_icon.hpp"

#include "core/errors.hpp"
#include "shell/shell.hpp"

namespace calderix {

namespace icon_data {
// The arrays are declared without a bound, so their length must come from the matching size
// variable; sizeof cannot give it.
extern const unsigned char app_dark[];
extern const std::size_t app_dark_size;
extern const unsigned char app_light[];
extern const std::size_t app_light_size;
extern const unsigned char app_vermilion[];
extern const std::size_t app_vermilion_size;
extern const unsigned char tray[];
extern const std::size_t tray_size;
}  // namespace icon_data

}  // namespace calderix

namespace calderix::desktop {
std::optional<AppIconVariant> parse_app_icon_variant(std::string_view text) {
  if (text == "dark") return AppIconVariant::Dark;
  if (text == "light") return AppIconVariant::Light;
  if (text == "vermilion") return AppIconVariant::Vermilion;
  return std::nullopt;
}

std::span<const unsigned char> app_icon_png(AppIconVariant variant) {
  switch (variant) {
    case AppIconVariant::Light:
      return {calderix::icon_data::app_light, calderix::icon_data::app_light_size};
    case AppIconVariant::Vermilion:
      return {calderix::icon_data::app_vermilion, calderix::icon_data::app_vermilion_size};
    // Dark leaves the switch and shares the last return, so every path yields a picture.
    case AppIconVariant::Dark:
      break;
  }
  return {calderix::icon_data::app_dark, calderix::icon_data::app_dark_size};
}

std::span<const unsigned char> tray_icon_png() { return {calderix::icon_data::tray, calderix::icon_data::tray_size}; }

void set_app_icon(Shell& shell, std::string_view variant) {
  auto chosen = parse_app_icon_variant(variant);
  if (!chosen) throw UserError("Unknown app icon.");
  // "dark" is the program's own icon: choosing it restores that picture.
  auto png = app_icon_png(*chosen);
  if (!shell.takes_main_tasks()) throw UserError("Could not change the app icon.");
  // The task holds shell by reference, so the shell must still exist when it runs. The span is
  // copied, but the bytes it points to are static data.
  shell.run_on_main([&shell, png] { shell.set_window_icon(png); });
}

}  // namespace calderix::desktop
