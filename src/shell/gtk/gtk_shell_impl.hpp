// What the GtkShell keeps, shared by its per-concern sources (window, web view, dialogs,
// notifications, tray). Included only by src/shell/gtk/.
#pragma once

#include <atomic>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>

#include "shell/gtk/desktop_notifier.hpp"
#include "shell/gtk/g_object_ptr.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/gtk_tray.hpp"

namespace calderix {

struct GtkShell::Impl {
  Impl(GtkShell& self, GtkApplication* app, GtkShellOptions options);

  // gtk_window.cpp: the window "main", its picture, placement, operations and dropped files.
  void create_window();
  void place_window();
  void window_op(WindowOp op);
  void apply_icon(std::span<const unsigned char> png);
  void connect_drops();

  // gtk_web_view.cpp: the view on the pages and the bridge's way in and out of it.
  void create_web_view();
  void deliver(const Json& items);
  void set_zoom(double factor);

  // gtk_dialogs.cpp
  void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done);
  void file_dialog(const FileDialog& dialog, std::function<void(std::optional<std::vector<std::string>>)> done);
  void set_clipboard_text(const std::string& text);

  void quit();

  GtkShell& self;
  GtkApplication* app;
  GtkShellOptions options;
  GtkWindow* window = nullptr;   // a toplevel: GTK owns it, and it lives as long as the program
  WebKitWebView* view = nullptr; // owned by the window
  GObjectPtr<GdkPixbuf> icon;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  GtkTray tray;
  DesktopNotifier notifier;  // main thread
  std::function<void()> exit_hook;
  mutable std::mutex mu;
  std::optional<int> exit_code;  // guarded by mu
  bool restart = false;          // guarded by mu
  bool quitting = false;         // main thread
  std::atomic<bool> loop_ending{false};  // set with quitting, read from any thread
  std::optional<std::vector<std::string>> next_dialog_answer;  // main thread
  PageBridge bridge;
};

bool on_main_thread();

}  // namespace calderix
