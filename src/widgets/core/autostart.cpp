#include "widgets/core/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "core/files/desktop_entry.hpp"

namespace calderix::widgets {

std::optional<std::filesystem::path> autostart_file() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "autostart" / "calderix-widgets.desktop";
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
