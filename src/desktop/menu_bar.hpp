// The menu-bar item: an icon whose title counts the connected tunnel sessions and whose menu
// lets the user operate the tunnels that serve other programs, and open, hide or quit the
// program. Whether it is shown is kept in `menu-bar.json` in the data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "shell/shell.hpp"
#include "tunnels/tunnels_snapshot.hpp"

namespace calderix {

// Read by the desktop window host (shell/gtk), which knows them by these names.
inline constexpr std::string_view kTrayId = "tray";
inline constexpr std::string_view kTrayIconName = "calderix-tray";

}  // namespace calderix

namespace calderix::dispatch {
class App;
}

namespace calderix::desktop {

using dispatch::App;

// The failure text of the last menu tunnel action; shown at the top of the menu until the
// user chooses the next start, reconnect or stop. Process-wide.
class MenuBarNotice {
 public:
  void set(std::string text);
  void clear();
  std::optional<std::string> get() const;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
};
MenuBarNotice& menu_bar_notice();

// The whole item (title, tooltip, icon and menu) for one snapshot of the tunnels.
TrayModel build_tray_menu(const TunnelsSnapshot& snapshot, const std::optional<std::string>& notice);

// Whether `menu-bar.json` in the folder asks for the item (true when missing or invalid).
bool menu_bar_enabled(const std::filesystem::path& data_dir);

class MenuBar {
 public:
  struct Hooks {
    // The tunnels as they are now; an empty snapshot until tunnels exist.
    std::function<TunnelsSnapshot()> snapshot;
    // Starts a menu tunnel action ("start", "reconnect" or "stop", tunnel id) without waiting.
    std::function<void(const std::string& word, const std::string& tunnel_id)> tunnel_action;
  };

  // data_dir: the folder of `menu-bar.json`, asked for on each use (it may throw when there
  // is no data folder).
  using DataDir = std::function<std::filesystem::path()>;

  MenuBar(Shell& shell, std::filesystem::path data_dir, Hooks hooks = {});
  MenuBar(Shell& shell, DataDir data_dir, Hooks hooks = {});
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Creates the item when it does not exist yet; the shell's error text on failure.
  std::optional<std::string> create();
  // Start-up: creates the item when the file allows it. The error text when that fails;
  // the caller logs it as a warning and starts without the item.
  std::optional<std::string> start();
  // New title and menu for the existing item; nothing when there is none.
  void refresh(const TunnelsSnapshot& snapshot);
  void remove();
  bool exists() const;
  // Set by the owner of the tunnels while the program starts, before the item is created.
  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // A chosen menu item.
  void handle_click(const std::string& id);

  // Command bodies. `set_menu_bar` throws UserError with the user's sentence.
  bool status() const;
  bool set_menu_bar(bool show);
  // Why the item the setting asks for is not shown (the desktop has no place for one), or none:
  // the Settings page says so beside the setting, which stays as the user chose it.
  std::optional<std::string> problem() const;

 private:
  TunnelsSnapshot snapshot() const;
  bool enabled() const;

  Shell& shell_;
  DataDir data_dir_;
  Hooks hooks_;
  mutable std::mutex mu_;
  bool exists_ = false;
  std::optional<std::string> problem_;  // the last failure to create the item, until one succeeds
};

// Registers the App's MenuBar (on the App's shell and data folder; the tunnels hooks are
// set by whoever owns the tunnels). Its clicks go to it from then on.
MenuBar& add_menu_bar_state(App& app, MenuBar::Hooks hooks = {});
// Set-up step: creates the item unless `menu-bar.json` turns it off. A desktop without a
// place for it is logged as a warning ("tray") and start-up goes on.
void start_menu_bar(App& app);
// After every tunnel change: the new title and menu (nothing when there is no item).
void refresh_tray(App& app, const TunnelsSnapshot& snapshot);
}  // namespace calderix::desktop
