#include "desktop/login_item.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

fs::path entry_path(const LoginItemSettings& s) { return s.autostart_dir / (s.app_id + ".desktop"); }

// One Exec argument, quoted as the desktop entry format asks, then escaped as a string value.
std::string exec_argument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value;
}

// An entry the desktop will start: not Hidden and not switched off.
bool entry_active(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  bool in_main = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace

bool is_installed_program(const fs::path& executable) {
  if (executable.filename() == "calderix-headless") return false;
  std::error_code ec;
  for (fs::path folder = executable.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fs::exists(folder / "CMakeCache.txt", ec)) return false;
    if (folder == folder.root_path()) break;
  }
  return true;
}

LoginItemSettings default_login_item_settings(std::string app_id) {
  LoginItemSettings s;
  s.app_id = std::move(app_id);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    s.autostart_dir = fs::path(xdg) / "autostart";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    s.autostart_dir = fs::path(home) / ".config" / "autostart";
  }
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) s.executable = exe;
  return s;
}

std::string login_item_state(const LoginItemSettings& s) {
  if (s.autostart_dir.empty() || s.executable.empty() || !is_installed_program(s.executable)) return "unavailable";
  return entry_active(entry_path(s)) ? "enabled" : "disabled";
}

std::string login_item_status(const LoginItemSettings& settings) { return login_item_state(settings); }

std::string set_login_item(const LoginItemSettings& s, bool enabled) {
  if (!s.executable.empty() && !is_installed_program(s.executable)) return "unavailable";
  if (s.autostart_dir.empty()) throw UserError("There is no configuration folder for autostart entries.");
  fs::path path = entry_path(s);
  std::error_code ec;
  if (!enabled) {
    fs::remove(path, ec);
    if (ec) throw UserError(ec.message());
    return login_item_state(s);
  }
  if (s.executable.empty()) throw UserError("The program's own file could not be found.");
  if (s.executable.native().find_first_of("\n\r") != std::string::npos)
    throw UserError("The program's path cannot be written in an autostart entry.");
  fs::create_directories(s.autostart_dir, ec);
  if (ec) throw UserError(ec.message());

  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Calderix\n"
        << "Comment=Opens Calderix when you log in\n"
        << "Exec=" << exec_argument(s.executable.native()) << "\n"
        << "Icon=calderix\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
  fs::path tmp = path;
  tmp += fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out << entry.str();
    if (out) out.flush();
    if (!out) {
      int err = errno;
      fs::remove(tmp, ec);
      throw UserError(std::strerror(err ? err : EIO));
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw UserError(ec.message());
  }
  return login_item_state(s);
}

}  // namespace calderix::desktop
