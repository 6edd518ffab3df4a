#include "widgets/core/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "core/errors.hpp"
#include "core/files/atomic_file.hpp"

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

std::string autostart_entry(std::string_view program) {
  // Inside double quotes, ", `, $ and \ take a backslash; a literal % is written %%.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '\n' || c == '\r') continue;
    quoted += c;
  }
  quoted += '"';
  return "[Desktop Entry]\nType=Application\nName=Calderix widgets\nComment=Alarms and pinned metrics on the desktop\n"
         "Exec=" + quoted + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool autostart_enabled() {
  const auto file = autostart_file();
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

bool set_autostart(bool enabled, std::string_view program) {
  const auto file = autostart_file();
  if (!file) return false;
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(*file, error);
    return !error;
  }
  std::filesystem::create_directories(file->parent_path(), error);
  try {
    replace_file_atomically(*file, autostart_entry(program), ReplaceMode{0644, false});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace calderix::widgets
