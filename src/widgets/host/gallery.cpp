/*
 * Builds the window from which widgets are added: for each entry of kWidgets a name, a description
 * and a live preview in both sizes, then the login switch. Each preview is a drawing area whose
 * draw and click handlers receive a Tile, which leads them back to the gallery and its host.
 * Drawing loads the current display from the host's store, and a click asks the host to add that
 * kind and size.
 */
#include "widgets/host/gallery.hpp"

#include <unistd.h>

#include <climits>
#include <string>

#include "widgets/cli/command_line.hpp"
#include "widgets/core/autostart.hpp"
#include "widgets/host/host_app.hpp"
#include "widgets/host/widget_window.hpp"
#include "widgets/render/any_timeline.hpp"

namespace calderix::widgets::host {

namespace {

std::string program_path() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("calderix-widgets");
}

}  // namespace

Gallery::Gallery(HostApp& host) : host_(host) {
  window_ = gtk_application_window_new(host_.application());
  gtk_window_set_title(GTK_WINDOW(window_), "Add widget");
  gtk_window_set_default_size(GTK_WINDOW(window_), 620, 720);
  // Closing the gallery only hides it.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

  GtkWidget* scroller = scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(column), 16);
  for (const auto& info : kWidgets) {
    GtkWidget* name = gtk_label_new(nullptr);
    // The name is escaped because gtk_label_set_markup would otherwise parse an ampersand or angle
    // bracket in it as markup.
    gchar* markup = g_markup_printf_escaped("<b>%s</b>", std::string(info.display_name).c_str());
    gtk_label_set_markup(GTK_LABEL(name), markup);
    g_free(markup);
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    GtkWidget* description = gtk_label_new(std::string(info.description).c_str());
    gtk_label_set_xalign(GTK_LABEL(description), 0);
    gtk_label_set_line_wrap(GTK_LABEL(description), TRUE);
    gtk_box_pack_start(GTK_BOX(column), name, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), description, FALSE, FALSE, 0);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    for (const WidgetSize size : {WidgetSize::Small, WidgetSize::Medium}) {
      // Both signal handlers keep this raw pointer, so the tile must live as long as its drawing
      // area; tiles_ holds it for the destructor.
      auto* tile = new Tile{this, info.kind, size};
      tiles_.push_back(tile);
      GtkWidget* area = gtk_drawing_area_new();
      gtk_widget_set_size_request(area, widget_width(size), kWidgetHeight);
      gtk_widget_set_tooltip_text(area, size == WidgetSize::Small ? "Add the small widget" : "Add the medium widget");
      // A drawing area gets no button presses unless its event mask asks for them.
      gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(area, "draw", G_CALLBACK(on_draw), tile);
      g_signal_connect(area, "button-press-event", G_CALLBACK(on_click), tile);
      gtk_box_pack_start(GTK_BOX(row), area, FALSE, FALSE, 0);
      areas_.push_back(area);
    }
    gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
  }
  GtkWidget* login = gtk_check_button_new_with_label("Start at login");
  // Set before the handler is connected, so showing the present state does not write it back.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(login), autostart_enabled());
  g_signal_connect(login, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer) {
                     const bool wanted = gtk_toggle_button_get_active(button);
                     // After a failure the box returns to the state actually in force. If that
                     // flips it, "toggled" fires again and the handler runs once more with the
                     // restored value.
                     if (!set_autostart(wanted, program_path())) gtk_toggle_button_set_active(button, autostart_enabled());
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(column), login, FALSE, FALSE, 4);
  gtk_container_add(GTK_CONTAINER(scroller), column);
  gtk_container_add(GTK_CONTAINER(window_), scroller);
}

Gallery::~Gallery() {
  // The window goes first, taking the areas and their handlers with it; only then can the tiles
  // those handlers point to be freed.
  gtk_widget_destroy(window_);
  for (auto* tile : tiles_) delete tile;
}

void Gallery::present() {
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  // Open at the top, not scrolled to wherever the focus landed.
  g_idle_add_once(
      [](gpointer scroller) {
        GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
      },
      scroller_);
}

void Gallery::redraw() {
  // Only queues the work: on_draw loads the data when GTK next paints the area.
  for (auto* area : areas_) gtk_widget_queue_draw(area);
}

gboolean Gallery::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* tile = static_cast<Tile*>(data);
  // One clock reading serves both the display and the rendering, so a tile's ages are all measured
  // from the same moment.
  const Millis now = cli::now_ms();
  const auto display = render::gallery_display(tile->gallery->host_.store(), tile->kind, std::nullopt, now);
  render::render_widget(cr, render::RenderRequest{tile->kind, tile->size, display, now, tile->gallery->host_.locked(),
                                                  desktop_font_family()});
  return TRUE;
}

gboolean Gallery::on_click(GtkWidget*, GdkEventButton* event, gpointer data) {
  const auto* tile = static_cast<Tile*>(data);
  // GTK reports a double click as two plain presses plus a separate double-press event; the type
  // test keeps that extra event from adding another widget.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    tile->gallery->host_.add_widget(tile->kind, tile->size);
  }
  return TRUE;
}

}  // namespace calderix::widgets::host
