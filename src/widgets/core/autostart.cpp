/*
 * Builds one desktop entry for the program and writes, removes or checks it in the autostart
 * folder. The path comes from autostart_file and the contents from entry_of, so the text handed
 * out and the entry written share one description. Without a config folder the entry counts as
 * disabled and setting it fails.
 */
#include "widgets/core/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "core/files/desktop_entry.hpp"
#include "core/files/xdg_folders.hpp"

namespace calderix::widgets {

std::optional<std::filesystem::path> autostart_file() {
  auto base = xdg_folder(XdgFolder::Config);
  if (!base) return std::nullopt;
  return *base / "autostart" / "calderix-widgets.desktop";
}

namespace {

DesktopEntry entry_of(std::string_view program) {
  return DesktopEntry{
      .name = "Calderix widgets",
      .comment = "Alarms and pinned metrics on the desktop",
      .exec = {std::string(program)},
      .icon = {},
      .extra = {{"X-GNOME-Autostart-enabled", "true"}},
  };
}

}  // namespace

std::string autostart_entry(std::string_view program) { return desktop_entry_text(entry_of(program)); }

bool autostart_enabled() {
  const auto file = autostart_file();
  return file && desktop_entry_active(*file);
}

bool set_autostart(bool enabled, std::string_view program) {
  const auto file = autostart_file();
  if (!file) return false;
  std::error_code error;
  if (!enabled) {
    // Removing a file that is already absent sets no error, so switching off twice still returns
    // true.
    std::filesystem::remove(*file, error);
    return !error;
  }
  try {
    write_desktop_entry(*file, entry_of(program));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace calderix::widgets
