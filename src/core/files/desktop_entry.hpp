// Desktop entry files (the .desktop format) that this program writes: the login item and the
// widgets' autostart entry. The file goes through GLib's key file, which escapes each value;
// the Exec value quotes each argument as desktop entries ask, so that the desktop (GLib's own
// launcher, for one) reads back exactly the argument list that was written.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace calderix {

struct DesktopEntry {
  std::string name;
  std::string comment;
  std::vector<std::string> exec;  // the program and its arguments, unquoted
  std::string icon;               // empty: no Icon key
  std::vector<std::pair<std::string, std::string>> extra;  // further keys, such as X-GNOME-Autostart-enabled
};

// The Exec value of an argument list, before the key file's own escapes: an argument with a
// reserved character (space, quote, backslash, $, backtick, and the others of the format) is put
// in double quotes with a backslash before ", `, $ and \; every % is written %%.
std::string desktop_exec_value(const std::vector<std::string>& argv);

// The whole file, "[Desktop Entry]" with Type=Application and Terminal=false.
std::string desktop_entry_text(const DesktopEntry& entry);

// Writes the file atomically with mode 0644, creating its folder. Throws UserError.
void write_desktop_entry(const std::filesystem::path& path, const DesktopEntry& entry);

// Whether the desktop starts the entry at path: it exists, parses, and is neither Hidden nor
// switched off with X-GNOME-Autostart-enabled=false.
bool desktop_entry_active(const std::filesystem::path& path);

}  // namespace calderix
