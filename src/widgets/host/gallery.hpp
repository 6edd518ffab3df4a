// "Add widget…": the three kinds in bundle order, each drawn in both sizes from the gallery's
// snapshot (the preview display when there is no data yet); a click adds that widget. Below them,
// "Start at login".
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "widgets/core/widget_kinds.hpp"

namespace calderix::widgets::host {

class HostApp;

class Gallery {
 public:
  explicit Gallery(HostApp& host);
  ~Gallery();
  Gallery(const Gallery&) = delete;
  Gallery& operator=(const Gallery&) = delete;

  void present();
  void redraw();

 private:
  struct Tile {
    Gallery* gallery;
    WidgetKind kind;
    WidgetSize size;
  };

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer tile);
  static gboolean on_click(GtkWidget*, GdkEventButton* event, gpointer tile);

  HostApp& host_;
  GtkWidget* window_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  std::vector<GtkWidget*> areas_;
  std::vector<Tile*> tiles_;
};

}  // namespace calderix::widgets::host
