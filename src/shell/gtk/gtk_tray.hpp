// The menu-bar item on the desktop: a StatusNotifier item (libayatana-appindicator3) with a
// GTK menu built from the TrayModel. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/gtk/g_object_ptr.hpp"
#include "shell/shell.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace calderix {

class GtkTray {
 public:
  GtkTray() = default;
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Shows or replaces the item (none removes it). False when no indicator host runs on the
  // session bus, in which case nothing is shown.
  bool set(const std::optional<TrayModel>& model);
  // Receives the id of a chosen menu item.
  void on_click(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }

 private:
  GtkWidget* build_menu(const std::vector<TrayItem>& items);
  void apply_icon(const TrayModel& model);
  void clear();

  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  std::string applied_icon_;
  std::function<void(const std::string&)> handler_;
};

// Whether a StatusNotifier host (a watcher on the session bus) is there to show items.
bool indicator_host_available();

}  // namespace calderix
