// The desktop Shell: the GTK window "main" with its WebKit view on the embedded pages, the page
// bridge on the view's script message handler, native dialogs, clipboard, notifications and the
// menu-bar item. Every GTK call runs on the main thread; other threads reach it via run_on_main.
// GTK and WebKit stay behind the Impl, one source file per concern.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/navigation_lock.hpp"
#include "shell/shell.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace calderix {

struct GtkShellOptions {
  std::filesystem::path web_data_dir;   // persistent website data (local storage, ...)
  std::filesystem::path web_cache_dir;  // the web view's caches
  SecurityLog security_log;             // where refused navigations are written
  std::span<const unsigned char> window_icon;  // the windows' picture from start-up (PNG, static)
  // The view composites on the CPU instead of running OpenGL in software where no GPU is there
  // to draw with; with a GPU, WebKit's own accelerated drawing stays.
  bool draw_without_gpu = false;
};

class GtkShell final : public Shell {
 public:
  GtkShell(GtkApplication* app, GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  PageBridge& bridge();

  // Creates the window "main" (hidden) and starts loading the pages. Main thread.
  void create_main_window();
  GtkWindow* main_window() const;
  WebKitWebView* web_view() const;
  bool main_window_exists() const { return main_window() != nullptr; }
  // Sizes and places the main window on its screen's work area. Main thread.
  void place_main_window();

  // Files dropped on the window: their URIs (file: URIs become paths, others are skipped) and
  // where they landed in the window's logical pixels. Sends the "drag-drop" window event when
  // any path remains. Main thread.
  void files_dropped(const std::vector<std::string>& uris, double x, double y);
  // The next file dialog answers these paths at once, without showing itself: the smoke run's
  // stand-in for a person choosing files in it. Main thread.
  void answer_next_file_dialog(std::vector<std::string> paths);

  // The exit code asked through exit(); none while running.
  std::optional<int> exit_code() const;
  // restart() was asked: the program starts itself again once it has ended.
  bool restart_requested() const;
  // Runs once before the program quits (the exit path: stopping the tunnels).
  void on_exit(std::function<void()> f);

  void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) override;
  void file_dialog(const FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void set_clipboard_text(std::string text) override;
  void notify(const Notification& note, std::function<void()> on_click, NotifyShown shown) override;
  void on_tray_click(std::function<void(const std::string& id)> handler) override;
  Channel open_channel(std::string_view ref) override;
  void run_on_main(std::function<void()> f) override;
  bool takes_main_tasks() const override;
  void exit(int code) override;
  void restart() override;

  struct Impl;

 private:
  void emit_impl(std::string_view event, const Json& payload, std::string_view window) override;
  void window_op_impl(WindowOp op) override;
  bool set_zoom_impl(double factor) override;
  void set_window_icon_impl(std::span<const unsigned char> png) override;
  bool set_tray_impl(const std::optional<TrayModel>& model) override;

  std::unique_ptr<Impl> impl_;
};

}  // namespace calderix
