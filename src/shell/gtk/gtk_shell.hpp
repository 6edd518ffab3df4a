// The desktop Shell: the GTK window "main" with its WebKit view on the embedded pages, the page
// bridge on the view's script message handler, native dialogs, clipboard, notifications and the
// menu-bar item. Every GTK call runs on the main thread; other threads reach it via run_on_main.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/navigation_lock.hpp"
#include "shell/shell.hpp"

typedef struct _NotifyNotification NotifyNotification;

namespace calderix {

struct GtkShellOptions {
  std::filesystem::path web_data_dir;   // persistent website data (local storage, ...)
  std::filesystem::path web_cache_dir;  // the web view's caches
  SecurityLog security_log;             // where refused navigations are written
};

class GtkShell final : public Shell {
 public:
  GtkShell(GtkApplication* app, GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  PageBridge& bridge() { return bridge_; }

  // Creates the window "main" (hidden) and starts loading the pages. Main thread.
  void create_main_window();
  GtkWindow* main_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  bool main_window_exists() const { return window_ != nullptr; }
  // Sizes and places the main window on its screen's work area. Main thread.
  void place_main_window();

  // The exit code asked through exit(); none while running.
  std::optional<int> exit_code() const;
  // restart() was asked: the program starts itself again once it has ended.
  bool restart_requested() const;
  // Runs once before the program quits (the exit path: stopping the tunnels).
  void on_exit(std::function<void()> f) { exit_hook_ = std::move(f); }

  void emit(std::string_view event, const Json& payload, std::string_view window = {}) override;
  void window_op(std::string_view window, WindowOp op) override;
  void set_zoom(std::string_view window, double factor) override;
  void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) override;
  void file_dialog(const FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void set_clipboard_text(std::string text) override;
  void notify(const Notification& note, std::function<void()> on_click) override;
  bool set_tray(const std::optional<TrayModel>& model) override;
  void on_tray_click(std::function<void(const std::string& id)> handler) override;
  void open_url(std::string url) override;
  Channel open_channel(std::string_view ref) override;
  void run_on_main(std::function<void()> f) override;
  void exit(int code) override;
  void restart() override;

 private:
  void window_op_on_main(WindowOp op);
  void deliver(const Json& items);
  void quit_on_main();
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);

  GtkApplication* app_;
  GtkShellOptions options_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkTray tray_;
  std::map<std::string, NotifyNotification*> notes_;  // by tag; main thread
  std::function<void()> exit_hook_;
  mutable std::mutex mu_;
  std::optional<int> exit_code_;
  bool restart_ = false;
  bool quitting_ = false;  // main thread
  PageBridge bridge_;
};

}  // namespace calderix
