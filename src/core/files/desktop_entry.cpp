/*
 * Turns a DesktopEntry into key file text and saves it, and reads such a file back to tell whether
 * it is switched on. Text passes two layers of escaping in a fixed order: exec_argument quotes
 * each argument for the Exec syntax, then GLib escapes the joined line as a key file value.
 * Reading uses GLib's parser and does not look at Exec.
 */
#include "core/files/desktop_entry.hpp"

#include "core/files/xdg_folders.hpp"

#include <glib.h>

#include <memory>
#include <string_view>
#include <system_error>

#include "core/errors.hpp"
#include "core/files/atomic_file.hpp"

namespace calderix {
namespace {

constexpr const char* kGroup = "Desktop Entry";

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";

// The argument a b$c becomes "a b\$c" with its quotes, and 50% becomes 50%% without any, as % is
// not a reserved character. An empty argument has to be written as "", or it would vanish from the
// list.
std::string exec_argument(std::string_view arg) {
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

}  // namespace

std::string desktop_exec_value(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    line += exec_argument(arg);
  }
  return line;
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  KeyFilePtr file(g_key_file_new());
  GKeyFile* k = file.get();
  g_key_file_set_string(k, kGroup, "Type", "Application");
  g_key_file_set_string(k, kGroup, "Name", entry.name.c_str());
  if (!entry.comment.empty()) g_key_file_set_string(k, kGroup, "Comment", entry.comment.c_str());
  g_key_file_set_string(k, kGroup, "Exec", desktop_exec_value(entry.exec).c_str());
  if (!entry.icon.empty()) g_key_file_set_string(k, kGroup, "Icon", entry.icon.c_str());
  g_key_file_set_string(k, kGroup, "Terminal", "false");
  // The further keys come last, and setting a key again replaces its value, so an extra named
  // Terminal would override the one above.
  for (const auto& [key, value] : entry.extra) g_key_file_set_string(k, kGroup, key.c_str(), value.c_str());
  gsize length = 0;
  gchar* data = g_key_file_to_data(k, &length, nullptr);
  std::string text(data ? data : "", data ? length : 0);
  g_free(data);
  return text;
}

void write_desktop_entry(const std::filesystem::path& path, const DesktopEntry& entry) {
  if (auto ec = make_missing_folders(path.parent_path())) throw UserError(ec.message());
  // Force is set, so an entry that already exists with other permission bits ends up at 0644 too.
  replace_file_atomically(path, desktop_entry_text(entry), ReplaceMode{0644, true});
}

bool desktop_entry_active(const std::filesystem::path& path) {
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  if (!g_key_file_has_group(file.get(), kGroup)) return false;
  // GLib reports an error both for an absent key and for a value that is not a boolean; either way
  // the key counts as `missing`. The two defaults below differ so that an entry with neither key
  // is active.
  const auto flag = [&](const char* key, bool missing) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), kGroup, key, &error);
    if (error) {
      g_error_free(error);
      return missing;
    }
    return value != FALSE;
  };
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

}  // namespace calderix
