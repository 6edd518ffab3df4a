/*
 * Reads and switches the autostart entry of one program. The settings are gathered once from the
 * environment, and the other functions work on them alone. The state is not stored: it is read
 * from the entry file on each call, so a change made elsewhere shows up, and a switch answers with
 * what the disk then says.
 */
#include "desktop/login_item.hpp"

#include <cstdlib>
#include <system_error>

#include "core/errors.hpp"
#include "core/files/desktop_entry.hpp"
#include "core/files/xdg_folders.hpp"
#include "desktop/installation.hpp"
#include "desktop/desktop_texts.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

fs::path entry_path(const LoginItemSettings& s) { return s.autostart_dir / (s.app_id + ".desktop"); }

bool usable(const LoginItemSettings& s) { return s.installed && !s.executable.empty(); }

}  // namespace

LoginItemSettings default_login_item_settings(std::string app_id) {
  LoginItemSettings s;
  s.app_id = std::move(app_id);
  if (auto config = xdg_folder(XdgFolder::Config)) s.autostart_dir = *config / "autostart";
  const InstallPlaces places = default_install_places();
  s.executable = places.executable;
  // Each kind of installation other than a build counts as installed.
  s.installed = install_kind(places, s.app_id) != InstallKind::Build;
  return s;
}

std::string login_item_state(const LoginItemSettings& s) {
  if (s.autostart_dir.empty() || !usable(s)) return "unavailable";
  return desktop_entry_active(entry_path(s)) ? "enabled" : "disabled";
}

std::string login_item_status(const LoginItemSettings& settings) { return login_item_state(settings); }

std::string set_login_item(const LoginItemSettings& s, bool enabled) {
  // This test comes first, so a build gets "unavailable" even where there is no autostart folder,
  // which would otherwise throw.
  if (!usable(s)) return "unavailable";
  if (s.autostart_dir.empty()) throw UserError(std::string(texts::kNoAutostartFolder));
  const fs::path path = entry_path(s);
  if (!enabled) {
    std::error_code ec;
    // Removing a missing file sets no error, so switching off twice succeeds.
    fs::remove(path, ec);
    if (ec) throw UserError(ec.message());
    return login_item_state(s);
  }
  write_desktop_entry(path, DesktopEntry{
                                .name = "Calderix",
                                .comment = std::string(texts::kLoginItemComment),
                                .exec = {s.executable.native()},
                                .icon = s.app_id,
                                // Without the program (uninstalled), the desktop skips the entry.
                                .extra = {{"TryExec", s.executable.native()}, {"X-GNOME-Autostart-enabled", "true"}},
                            });
  return login_item_state(s);
}

}  // namespace calderix::desktop
