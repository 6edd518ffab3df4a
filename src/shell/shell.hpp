// What the back end asks of the desktop: events to the pages, windows, dialogs, clipboard,
// notifications, the menu-bar item, opening URLs and ending the program.
// GtkShell (the desktop), HeadlessShell (no display) and FakeShell (tests) implement it. The
// checks every host shares run in the public non-virtual calls; a host supplies only the
// `*_impl` step behind each.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "shell/channel.hpp"
#include "shell/page_work.hpp"

namespace calderix {

inline constexpr std::string_view kMainWindow = "main";
// The window event for files dropped on the window ({paths, position}), under the shell's event prefix.
inline constexpr std::string_view kDragDropEvent = "calderix://drag-drop";

enum class WindowOp {
  Show,
  Hide,
  Focus,
  Unminimize,
  StartDragging,
  ToggleMaximize,
  Close,
};

enum class DialogKind { Info, Warning, Error };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  bool confirm = false;  // two buttons (OK / Cancel) instead of one
  std::string ok_label;
  std::string cancel_label;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialog {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<FileFilter> filters;
};

struct Notification {
  std::string title;
  std::string body;
  std::string tag;  // lets a later notification replace an earlier one
};

// Told whether a notification was shown: none, or the reason it was not.
using NotifyShown = std::function<void(std::optional<std::string> failure)>;

// The menu-bar item's menu: a tree of items. An empty id marks a separator.
struct TrayItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<bool> checked;
  std::vector<TrayItem> children;
  bool separator() const { return id.empty() && label.empty(); }
};

struct TrayModel {
  std::string id;       // the item's name on the desktop
  std::string title;    // text beside the icon ("" for none)
  std::string tooltip;
  std::string icon;     // icon name
  // The picture shown under that name (PNG, static data); empty: a name from the icon theme.
  std::span<const unsigned char> icon_png;
  std::vector<TrayItem> items;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Sends an event to every page, or to the pages of one window when `window` is not empty.
  // A name the pages could not subscribe to is dropped.
  void emit(std::string_view event, const Json& payload, std::string_view window = {});

  // Operations on a window; the program has one, "main", and any other label is ignored.
  void window_op(std::string_view window, WindowOp op);
  // True when the host scaled the page itself; false when it cannot (the headless host), so the
  // page scales its own content, or when the window or factor is not one it takes.
  bool set_zoom(std::string_view window, double factor);

  // The picture of the program's windows (PNG bytes, static data); anything that is not a PNG
  // is ignored. Any thread.
  void set_window_icon(std::span<const unsigned char> png);

  // Native dialogs answer through the callback, on the main thread.
  virtual void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) = 0;
  // Chosen paths, or none when the dialog was cancelled.
  virtual void file_dialog(const FileDialog& dialog,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

  virtual void set_clipboard_text(std::string text) = 0;

  // Shows a desktop notification; on_click runs (on the main thread) when the user clicks it.
  // `shown`, when given, is called once with none when the desktop took the notification, else
  // with the reason it could not show it.
  virtual void notify(const Notification& note, std::function<void()> on_click, NotifyShown shown = {}) = 0;

  // Installs or replaces the menu-bar item; none removes it. Returns false when the desktop
  // has no place for one (the program runs on without it) or the item has no name.
  bool set_tray(const std::optional<TrayModel>& model);
  // Receives the id of a clicked menu-bar item.
  virtual void on_tray_click(std::function<void(const std::string& id)> handler) = 0;

  // Opens a URL or file with the desktop's handler (xdg-open), detached, argv only. None when
  // the handler was started; otherwise why it could not be. With a watch period, a handler that
  // ends unsuccessfully within it (no program for the folder or scheme) counts as not started;
  // the call then blocks up to that long, so make it off the main thread.
  std::optional<std::string> open_url(const std::string& url, std::chrono::milliseconds watch = {});

  // The ordered stream to the page named by a "__CHANNEL__:<n>" command argument. An invalid
  // channel (its messages are dropped) when the text names none or the shell has no pages.
  virtual Channel open_channel(std::string_view /*ref*/) { return {}; }

  // Runs f on the main thread (the GTK loop). Never waits for it.
  virtual void run_on_main(std::function<void()> f) = 0;
  // False once the main loop takes no more work (the program is ending): a task handed to
  // run_on_main then never runs. Any thread.
  virtual bool takes_main_tasks() const { return true; }

  // Ends the program with the given exit code after the exit path has run.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;

  // What each page started and must not outlive; the hosts tell, through the bridge, when a
  // page goes. Any thread.
  PageWork& page_work() { return page_work_; }

 protected:
  virtual void emit_impl(std::string_view event, const Json& payload, std::string_view window) = 0;
  virtual void window_op_impl(WindowOp op) = 0;
  // True when the host scales the page; false leaves the scaling to the page.
  virtual bool set_zoom_impl(double factor) = 0;
  virtual void set_window_icon_impl(std::span<const unsigned char> png) = 0;
  virtual bool set_tray_impl(const std::optional<TrayModel>& model) = 0;
  // Every desktop host starts the detached opener; tests record instead.
  virtual std::optional<std::string> open_url_impl(const std::string& url, std::chrono::milliseconds watch);

 private:
  PageWork page_work_;
};

}  // namespace calderix
