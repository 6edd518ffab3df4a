/*
 * Turns a snapshot of the tunnels into a tray menu and acts on the clicks that come back. Each
 * clickable row carries an id such as "stop:" plus the tunnel's id, which handle_click() takes
 * apart again, so no table of rows is kept. Start-up and the setting both go through create(), and
 * later snapshots replace the whole menu through refresh(). mu_ guards whether the item exists and
 * why it could not be created; the notice has a lock of its own.
 */
#include "desktop/menu_bar.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "desktop/app_icon.hpp"
#include "dispatch/app.hpp"
#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "dispatch/command_registry.hpp"
#include "core/errors.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoItemHost = "the desktop has no place for a menu-bar item";

fs::path setting_path(const fs::path& data_dir) { return data_dir / "menu-bar.json"; }

// A row that only shows text: it has no id and is disabled, so it leads to no action.
TrayItem info(std::string label) { return TrayItem{"", std::move(label), false, std::nullopt, {}}; }
TrayItem action(std::string id, std::string label, bool enabled = true) {
  return TrayItem{std::move(id), std::move(label), enabled, std::nullopt, {}};
}
TrayItem separator() { return TrayItem{}; }

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// States not named here, "closed" among them, read as "Stopped". With attempt 3 a reconnecting
// tunnel reads "Reconnecting (attempt 3)".
std::string state_label(const TunnelView& t) {
  if (t.state == "connected") return "Connected";
  if (t.state == "connecting") return "Connecting";
  if (t.state == "reconnecting")
    return t.attempt ? fmt::format("Reconnecting (attempt {})", *t.attempt) : std::string("Reconnecting");
  if (t.state == "stale") return "Stale";
  if (t.state == "signIn") return "Sign in needed";
  return "Stopped";
}

TrayItem tunnel_submenu(const TunnelView& t, const TunnelsSnapshot& snapshot) {
  TrayItem menu;
  menu.id = "";
  menu.label = fmt::format("{} {} — {}", t.state == "connected" ? "●" : "○", t.name, state_label(t));
  auto& items = menu.children;
  items.push_back(info(fmt::format("{} · {}", t.profile, t.region)));
  if (t.reason) items.push_back(info(*t.reason));
  for (const auto& s : t.sessions)
    if (s.local_error) items.push_back(info(fmt::format("⚠ {}", *s.local_error)));
  // Checked beforehand so that no separator appears without copy rows below it.
  bool any_local = std::any_of(t.sessions.begin(), t.sessions.end(), [](auto& s) { return s.local.has_value(); });
  if (any_local) {
    items.push_back(separator());
    // The id holds the address itself, so the click needs no look-up in a snapshot that may have
    // changed since.
    for (const auto& s : t.sessions)
      if (s.local) items.push_back(action("copy:" + *s.local, fmt::format("Copy {}", *s.local)));
  }
  items.push_back(separator());
  if (t.state == "stopped") {
    std::uint64_t f = t.forwards;
    // A start must fit all forwards of the tunnel. With 2 forwards, 9 sessions used and a maximum
    // of 10, 11 > 10 gives the disabled row "Start (needs 2 free sessions)".
    if (f + snapshot.sessions_used <= snapshot.max_sessions) {
      items.push_back(action("start:" + t.id, "Start"));
    } else {
      items.push_back(action("start:" + t.id, fmt::format("Start (needs {} free session{})", f, plural(f)), false));
    }
  } else if (t.state == "stale" || t.state == "reconnecting") {
    items.push_back(action("reconnect:" + t.id, "Reconnect"));
    items.push_back(action("stop:" + t.id, "Stop"));
  } else {
    // Connected, connecting and signIn tunnels come here, as does any state not tested above.
    items.push_back(action("stop:" + t.id, "Stop"));
  }
  return menu;
}

// Counts sessions, not tunnels, and includes tunnels without local access: two connected sessions
// in one tunnel and one in another give " 3". With none the title is empty, not " 0".
std::string connected_title(const TunnelsSnapshot& snapshot) {
  std::size_t connected = 0;
  for (const auto& t : snapshot.tunnels)
    for (const auto& s : t.sessions)
      if (s.state == "connected") ++connected;
  return connected == 0 ? std::string() : " " + std::to_string(connected);
}

// {"show": <bool>} with exactly one "show"; other members are ignored.
std::optional<bool> parse_setting(const std::string& text) {
  // The parsed object keeps a single member per name, so a repeated "show" can be noticed only
  // while parsing. Depth 1 is the outermost object; a nested "show" is not counted.
  // {"show":true,"show":false} counts 2 and is refused below.
  int shows = 0;
  std::optional<bool> show;
  bool ok = true;
  auto cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && parsed == "show") ++shows;
    return true;
  };
  try {
    Json j = Json::parse(text, cb);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("show");
    if (it == j.end() || !it->is_boolean()) ok = false;
    else show = it->get<bool>();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!ok || shows != 1) return std::nullopt;
  return show;
}

}  // namespace

void MenuBarNotice::set(std::string text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
}
void MenuBarNotice::clear() {
  std::lock_guard lock(mu_);
  text_.reset();
}
std::optional<std::string> MenuBarNotice::get() const {
  std::lock_guard lock(mu_);
  return text_;
}
MenuBarNotice& menu_bar_notice() {
  // Built on the first call, which the language makes thread-safe, and shared by all callers.
  static MenuBarNotice notice;
  return notice;
}

TrayModel build_tray_menu(const TunnelsSnapshot& snapshot, const std::optional<std::string>& notice) {
  TrayModel model;
  model.id = std::string(kTrayId);
  model.title = connected_title(snapshot);
  model.tooltip = "Calderix";
  model.icon = std::string(kTrayIconName);
  model.icon_png = tray_icon_png();
  auto& items = model.items;
  if (notice) {
    items.push_back(info(fmt::format("⚠ {}", *notice)));
    items.push_back(separator());
  }
  items.push_back(info(fmt::format("Tunnels for other apps · {} of {} sessions", snapshot.sessions_used,
                                   snapshot.max_sessions)));

  // These pointers refer to elements of the snapshot, so they must not outlive this call.
  std::vector<const TunnelView*> local;
  for (const auto& t : snapshot.tunnels)
    if (t.local_access) local.push_back(&t);
  // Tunnels that are not stopped come first, then each group goes by name; equal names keep their
  // snapshot order. Running "b", stopped "a" and running "B" become "B", "b", "a".
  std::stable_sort(local.begin(), local.end(), [](const TunnelView* a, const TunnelView* b) {
    bool a_stopped = a->state == "stopped", b_stopped = b->state == "stopped";
    if (a_stopped != b_stopped) return b_stopped;
    return a->name < b->name;  // byte order: upper case before lower case
  });
  if (local.empty()) items.push_back(info("None yet. Add one in Calderix → Tunnels."));
  for (const auto* t : local) items.push_back(tunnel_submenu(*t, snapshot));

  // Tunnels without local access get no submenu, only this count. Those that are stopped, closed
  // or waiting for sign-in are left out.
  std::size_t in_app = std::count_if(snapshot.tunnels.begin(), snapshot.tunnels.end(), [](const TunnelView& t) {
    return !t.local_access && t.state != "stopped" && t.state != "closed" && t.state != "signIn";
  });
  if (in_app >= 1) items.push_back(info(fmt::format("Calderix is using {} more tunnel{}", in_app, plural(in_app))));

  items.push_back(separator());
  items.push_back(action("show", "Open Calderix"));
  items.push_back(action("hide", "Hide Calderix"));
  items.push_back(separator());
  items.push_back(action("quit", "Quit Calderix"));
  return model;
}

bool menu_bar_enabled(const fs::path& data_dir) {
  std::ifstream in(setting_path(data_dir), std::ios::binary);
  if (!in) return true;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return true;
  return parse_setting(text.str()).value_or(true);
}

// Wraps the fixed folder in a function so that both constructors share one path.
MenuBar::MenuBar(Shell& shell, fs::path data_dir, Hooks hooks)
    : MenuBar(shell, DataDir([dir = std::move(data_dir)] { return dir; }), std::move(hooks)) {}

MenuBar::MenuBar(Shell& shell, DataDir data_dir, Hooks hooks)
    : shell_(shell), data_dir_(std::move(data_dir)), hooks_(std::move(hooks)) {
  // The handler holds this object's address, so the object must stay in place for as long as the
  // shell can report clicks.
  shell_.on_tray_click([this](const std::string& id) { handle_click(id); });
}

bool MenuBar::enabled() const {
  try {
    return menu_bar_enabled(data_dir_());
  } catch (const std::exception&) {
    return true;  // no folder to read the setting from: the default
  }
}

TunnelsSnapshot MenuBar::snapshot() const { return hooks_.snapshot ? hooks_.snapshot() : TunnelsSnapshot{}; }

std::optional<std::string> MenuBar::create() {
  {
    // Held only for the test: the snapshot hook and the shell are called without mu_, which is not
    // recursive, so a hook may call exists().
    std::lock_guard lock(mu_);
    if (exists_) return std::nullopt;
  }
  auto snap = snapshot();
  if (!shell_.set_tray(build_tray_menu(snap, menu_bar_notice().get()))) {
    std::lock_guard lock(mu_);
    problem_ = std::string(kNoItemHost);
    return problem_;
  }
  {
    std::lock_guard lock(mu_);
    exists_ = true;
    problem_.reset();
  }
  // Sends the same snapshot again but reads the notice anew, so a notice set since the first build
  // appears.
  refresh(snap);
  return std::nullopt;
}

std::optional<std::string> MenuBar::start() {
  // An item that is switched off gives the same empty answer as one created, since neither is a
  // failure.
  if (!enabled()) return std::nullopt;
  return create();
}

void MenuBar::refresh(const TunnelsSnapshot& snapshot) {
  if (!exists()) return;
  shell_.set_tray(build_tray_menu(snapshot, menu_bar_notice().get()));  // a failure keeps the old item
}

void MenuBar::remove() {
  std::lock_guard lock(mu_);
  problem_.reset();  // no item is asked for any more
  if (!exists_) return;
  exists_ = false;
  // Called with mu_ held, so set_tray must not lead back on this thread to a method that takes the
  // lock.
  shell_.set_tray(std::nullopt);
}

bool MenuBar::exists() const {
  std::lock_guard lock(mu_);
  return exists_;
}

void MenuBar::handle_click(const std::string& id) {
  // Splits at the first colon only, because the rest may hold colons too: "copy:localhost:5432"
  // gives "copy" and "localhost:5432". An unknown word does nothing.
  if (auto colon = id.find(':'); colon != std::string::npos) {
    std::string word = id.substr(0, colon), rest = id.substr(colon + 1);
    if (word == "copy") {
      shell_.set_clipboard_text(rest);
    } else if (word == "start" || word == "reconnect" || word == "stop") {
      // Cleared before the action starts; clearing afterwards could wipe the notice of this very
      // action's failure.
      menu_bar_notice().clear();
      if (hooks_.tunnel_action) hooks_.tunnel_action(word, rest);
    }
    return;
  }
  if (id == "show") {
    // The window may be hidden, minimised or both, so both are undone before it is given the
    // focus.
    shell_.window_op(kMainWindow, WindowOp::Show);
    shell_.window_op(kMainWindow, WindowOp::Unminimize);
    shell_.window_op(kMainWindow, WindowOp::Focus);
  } else if (id == "hide") {
    shell_.window_op(kMainWindow, WindowOp::Hide);
  } else if (id == "quit") {
    shell_.exit(0);
  }
}

// Answers the stored setting, not whether the item is there; exists() and problem() tell that.
bool MenuBar::status() const { return enabled(); }

std::optional<std::string> MenuBar::problem() const {
  std::lock_guard lock(mu_);
  return problem_;
}

// The setting is saved before the item changes. If create() then fails, the choice stays on disk,
// problem() holds the reason and the caller gets an error. If saving fails, the item is left as it
// was.
bool MenuBar::set_menu_bar(bool show) {
  fs::path dir;
  try {
    dir = data_dir_();
  } catch (const std::exception& e) {
    throw UserError(fmt::format("Could not save the menu bar setting: {}", e.what()));
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw UserError(fmt::format("Could not save the menu bar setting: {}", ec.message()));
  try {
    // The core writer (0600, UserError sentences), not the updater's namesake in this namespace.
    calderix::replace_file_atomically(setting_path(dir), show ? R"({"show":true})" : R"({"show":false})");
  } catch (const UserError& e) {
    throw UserError(fmt::format("Could not save the menu bar setting: {}", e.what()));
  }
  if (show) {
    if (auto error = create()) throw UserError(fmt::format("Could not add the menu bar item: {}", *error));
  } else {
    remove();
  }
  return show;
}

MenuBar& add_menu_bar_state(App& app, MenuBar::Hooks hooks) {
  // The folder is looked up on each use, so a missing one does not stop the registration.
  return app.emplace_state<MenuBar>(app.shell(), MenuBar::DataDir([] { return app_data_dir(); }), std::move(hooks));
}

void start_menu_bar(App& app) {
  auto* menu_bar = app.state<MenuBar>();
  if (!menu_bar) return;
  if (auto error = menu_bar->start())
    app_log_warn("tray", fmt::format("Running without the menu bar item: {}", *error));
}

void refresh_tray(App& app, const TunnelsSnapshot& snapshot) {
  if (auto* menu_bar = app.state<MenuBar>()) menu_bar->refresh(snapshot);
}

}  // namespace calderix::desktop
