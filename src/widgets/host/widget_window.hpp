// One widget on the desktop: a small undecorated window below the others (above them with
// "Keep on top"), on every workspace and out of the taskbar and pager; dragged to move, clicked to
// open its link, right-clicked for its menu. It shows each timeline entry from its date on and
// asks for a new timeline at the reload date, or at once when the host says a file changed.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "widgets/core/instances.hpp"
#include "widgets/render/any_timeline.hpp"

namespace calderix::widgets::host {

class HostApp;

// The family widgets are drawn in: the desktop's interface font (CALDERIX_WIDGETS_FONT wins).
std::string desktop_font_family();

class WidgetWindow {
 public:
  WidgetWindow(HostApp& host, WidgetInstance instance);
  ~WidgetWindow();
  WidgetWindow(const WidgetWindow&) = delete;
  WidgetWindow& operator=(const WidgetWindow&) = delete;

  const std::string& id() const { return instance_.id; }
  void refresh();
  void redraw();

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_timer(gpointer self);

  // Shows the entry due now and sets the timer for the next step.
  void step();
  void apply_size();
  void apply_layer();
  void open_link();
  void popup_menu(GdkEventButton* event);
  void edit_pin();
  void change(const WidgetInstance& changed);

  HostApp& host_;
  WidgetInstance instance_;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  render::AnyTimeline timeline_;
  std::size_t current_ = 0;
  std::size_t shown_ = static_cast<std::size_t>(-1);
  std::optional<std::string> link_;
  guint timer_ = 0;
  guint save_timer_ = 0;
  bool pressed_ = false;
  bool dragging_ = false;
  double press_x_ = 0, press_y_ = 0;
};

}  // namespace calderix::widgets::host
