/*
 * Runs one widget's window from its stored instance. refresh() asks for a new timeline and step()
 * picks the entry due now, repaints if it differs from the one shown, and sets a single timer for
 * the next change; the two call each other when a reload is due. The pointer handlers tell a click
 * from a drag through pressed_ and dragging_, so a press has to come first. Changes from the menu
 * and the pin dialog go through change(), while a moved window is saved after a short delay; both
 * end in the host's update_widget.
 */
#include "widgets/host/widget_window.hpp"

#include <algorithm>
#include <cmath>

#include "widgets/core/pin_queries.hpp"
#include "widgets/host/host_app.hpp"

namespace calderix::widgets::host {

namespace {

// Pointer travel, in root window units, that turns a press into a drag.
constexpr double kDragThreshold = 4;

// Whatever is not Alarm maps to Metric, Alarms included, so callers must leave Alarms out; the
// menu does so by offering the edit item only for the other kinds.
PinKind pin_kind(WidgetKind kind) { return kind == WidgetKind::Alarm ? PinKind::Alarm : PinKind::Metric; }

}  // namespace

std::string desktop_font_family() {
  std::string family;
  GtkSettings* settings = gtk_settings_get_default();
  gchar* font_name = nullptr;
  if (settings) g_object_get(settings, "gtk-font-name", &font_name, nullptr);
  if (font_name) {
    PangoFontDescription* desc = pango_font_description_from_string(font_name);
    // The returned name belongs to the description, so it is copied before the description is
    // freed. For "Sans 11" the family is "Sans"; with no settings or no family,
    // render::font_family is left to settle the result.
    if (const char* f = pango_font_description_get_family(desc)) family = f;
    pango_font_description_free(desc);
    g_free(font_name);
  }
  return render::font_family(family);
}

WidgetWindow::WidgetWindow(HostApp& host, WidgetInstance instance) : host_(host), instance_(std::move(instance)) {
  window_ = gtk_application_window_new(host_.application());
  const auto& info = widget_info(instance_.kind);
  gtk_window_set_title(GTK_WINDOW(window_), ("Calderix widget: " + std::string(info.display_name)).c_str());
  gtk_window_set_role(GTK_WINDOW(window_), instance_.id.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_stick(GTK_WINDOW(window_));
  area_ = gtk_drawing_area_new();
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(window_), area_);
  g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(on_release), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  apply_size();
  apply_layer();
  // Wayland compositors place windows themselves; X11 window managers take the saved position.
  if (instance_.position) gtk_window_move(GTK_WINDOW(window_), instance_.position->x, instance_.position->y);
  // The timeline is built before the window is shown, so the first draw already has an entry to
  // paint if the timeline holds one.
  refresh();
  gtk_widget_show_all(window_);
}

WidgetWindow::~WidgetWindow() {
  // Both timers and the signal handlers carry a bare pointer to this object. They are removed
  // before gtk_widget_destroy, which could otherwise call back into a half-destroyed window; the
  // drawing area goes with its parent.
  if (timer_) g_source_remove(timer_);
  if (save_timer_) g_source_remove(save_timer_);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(area_, this);
  gtk_widget_destroy(window_);
}

void WidgetWindow::apply_size() {
  const int width = widget_width(instance_.size);
  gtk_widget_set_size_request(area_, width, kWidgetHeight);
  gtk_window_resize(GTK_WINDOW(window_), width, kWidgetHeight);
}

void WidgetWindow::apply_layer() {
  gtk_window_set_keep_above(GTK_WINDOW(window_), instance_.on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window_), !instance_.on_top);
}

void WidgetWindow::refresh() {
  timeline_ = render::any_timeline(host_.store(), instance_.kind, instance_.pin, cli::now_ms());
  // No index equals this value, so step() repaints even if the new timeline is again at the entry
  // with the same index, whose content may differ.
  shown_ = static_cast<std::size_t>(-1);
  step();
}

void WidgetWindow::step() {
  // There is at most one pending timer. refresh() can get here while an older one still waits, and
  // leaving that in place would start a second chain of steps.
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  std::vector<Millis> dates;
  for (const auto& e : timeline_.entries) dates.push_back(e.date);
  const Millis now = cli::now_ms();
  const TimelineStep next = timeline_step(dates, timeline_.reload_at, now);
  if (next.reload) {
    // refresh() calls step() again with the new timeline, and that inner call sets the timer, so
    // this one must stop here.
    refresh();
    return;
  }
  current_ = next.index;
  if (current_ != shown_ && current_ < timeline_.entries.size()) {
    shown_ = current_;
    // The link changes together with the entry on show, so a click opens what the user sees; a
    // display without a link clears the old one.
    link_ = std::visit([](const auto& d) -> std::optional<std::string> { return link_for(d); },
                       timeline_.entries[current_].display);
    redraw();
  }
  // At most an hour at a time, so a clock that jumps is noticed.
  const Millis wait = std::clamp<Millis>(next.wake_at - now, 0, 3'600'000);
  // A wake-up 90 minutes away waits 3,600,000 ms, runs step() without a repaint, then waits the
  // remaining 1,800,000 ms; one that is already past waits 0.
  timer_ = g_timeout_add(static_cast<guint>(wait), on_timer, this);
}

gboolean WidgetWindow::on_timer(gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // This source is running and ends with the return below. Clearing its id first keeps step() from
  // removing it, and the new id that step() stores is a different source.
  self->timer_ = 0;
  self->step();
  return G_SOURCE_REMOVE;
}

void WidgetWindow::redraw() {
  if (area_) gtk_widget_queue_draw(area_);
}

gboolean WidgetWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // An empty timeline has no entry to paint, so the area is left as it is.
  if (self->current_ >= self->timeline_.entries.size()) return TRUE;
  const auto& entry = self->timeline_.entries[self->current_];
  // The time passed is the entry's date and not the clock, so repainting the same entry gives the
  // same relative times. The lock state is read afresh on each draw.
  render::render_widget(cr, render::RenderRequest{self->instance_.kind, self->instance_.size, entry.display, entry.date,
                                                  self->host_.locked(), desktop_font_family()});
  return TRUE;
}

gboolean WidgetWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // GTK sends extra double and triple press events after the ordinary ones; ignoring them keeps a
  // quick second click from being counted as a further press.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  if (event->button == GDK_BUTTON_SECONDARY) {
    self->popup_menu(event);
    return TRUE;
  }
  if (event->button == GDK_BUTTON_PRIMARY) {
    self->pressed_ = true;
    // Cleared on press as well, because the window manager may take over the pointer during a move
    // and the release then never arrives here.
    self->dragging_ = false;
    self->press_x_ = event->x_root;
    self->press_y_ = event->y_root;
  }
  return TRUE;
}

gboolean WidgetWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (!self->pressed_ || self->dragging_) return TRUE;
  // A move of 3 across and 2 down is about 3.6 and still counts as a click; 4 straight across
  // reaches the threshold and starts the move.
  if (std::hypot(event->x_root - self->press_x_, event->y_root - self->press_y_) < kDragThreshold) return TRUE;
  self->dragging_ = true;
  // The drag starts from the point of the press, not from the present one, so the window does not
  // lag behind the pointer by the threshold.
  gtk_window_begin_move_drag(GTK_WINDOW(self->window_), GDK_BUTTON_PRIMARY, static_cast<int>(self->press_x_),
                             static_cast<int>(self->press_y_), event->time);
  return TRUE;
}

gboolean WidgetWindow::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (event->button != GDK_BUTTON_PRIMARY || !self->pressed_) return TRUE;
  self->pressed_ = false;
  // The link opens on release, when it is known that the press did not become a drag.
  if (!self->dragging_) self->open_link();
  self->dragging_ = false;
  return TRUE;
}

gboolean WidgetWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // Keep the place the user dragged it to, once the moves have settled.
  if (self->save_timer_) g_source_remove(self->save_timer_);
  // Each configure event restarts the half second, so a long drag leads to one save at its end and
  // not one per step.
  self->save_timer_ = g_timeout_add(
      500,
      [](gpointer d) -> gboolean {
        auto* w = static_cast<WidgetWindow*>(d);
        w->save_timer_ = 0;
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
        const WidgetPosition position{x, y};
        // Resizes also raise configure events, and the comparison avoids a needless save for them.
        // An instance with no position differs from any, so the first one settled on is stored.
        if (w->instance_.position != position) {
          w->instance_.position = position;
          w->host_.update_widget(w->instance_);
        }
        return G_SOURCE_REMOVE;
      },
      self);
  // FALSE lets GTK carry on with its own handling of the event.
  return FALSE;
}

void WidgetWindow::open_link() {
  if (!link_) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(link_->c_str(), nullptr, &error)) {
    g_printerr("calderix-widgets: could not open %s: %s\n", link_->c_str(), error ? error->message : "no handler");
    g_clear_error(&error);
  }
}

// Callers pass an edited copy of instance_, so the id that the host matches on and the fields they
// did not touch are kept. Size, layer and timeline are all reapplied, whichever of them changed.
void WidgetWindow::change(const WidgetInstance& changed) {
  instance_ = changed;
  host_.update_widget(instance_);
  apply_size();
  apply_layer();
  refresh();
}

void WidgetWindow::popup_menu(GdkEventButton* event) {
  GtkWidget* menu = gtk_menu_new();
  auto item = [&](const char* label, void (*action)(WidgetWindow*)) {
    GtkWidget* it = gtk_menu_item_new_with_label(label);
    // The actions capture nothing, so each converts to a plain function pointer that fits in the
    // item's data and needs no freeing.
    g_object_set_data(G_OBJECT(it), "action", reinterpret_cast<gpointer>(action));
    g_signal_connect(it, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer self) {
                       auto act = reinterpret_cast<void (*)(WidgetWindow*)>(g_object_get_data(G_OBJECT(mi), "action"));
                       act(static_cast<WidgetWindow*>(self));
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), it);
    return it;
  };
  if (instance_.kind != WidgetKind::Alarms) item("Edit widget\u2026", [](WidgetWindow* w) { w->edit_pin(); });

  GtkWidget* size_item = gtk_menu_item_new_with_label("Size");
  GtkWidget* size_menu = gtk_menu_new();
  GSList* group = nullptr;
  for (const WidgetSize size : {WidgetSize::Small, WidgetSize::Medium}) {
    GtkWidget* radio = gtk_radio_menu_item_new_with_label(group, size == WidgetSize::Small ? "Small" : "Medium");
    group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(radio));
    // The state is set before the handler is connected, so building the menu does not count as a
    // choice. Activating Medium does toggle Small, whose handler is already connected, but it
    // returns early as it is now inactive.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(radio), instance_.size == size);
    g_object_set_data(G_OBJECT(radio), "size", GINT_TO_POINTER(size == WidgetSize::Medium ? 1 : 0));
    g_signal_connect(radio, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* mi, gpointer self) {
                       // A choice toggles two items, the old one off and the new one on; only the
                       // one switched on acts.
                       if (!gtk_check_menu_item_get_active(mi)) return;
                       auto* w = static_cast<WidgetWindow*>(self);
                       auto changed = w->instance_;
                       changed.size = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(mi), "size")) ? WidgetSize::Medium
                                                                                                 : WidgetSize::Small;
                       if (changed.size != w->instance_.size) w->change(changed);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(size_menu), radio);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(size_item), size_menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), size_item);

  GtkWidget* top = gtk_check_menu_item_new_with_label("Keep on top");
  // Set before connecting as well, or opening the menu for a widget on top would call change().
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(top), instance_.on_top);
  g_signal_connect(top, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* mi, gpointer self) {
                     auto* w = static_cast<WidgetWindow*>(self);
                     auto changed = w->instance_;
                     changed.on_top = gtk_check_menu_item_get_active(mi);
                     w->change(changed);
                   }),
                   this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), top);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  item("Add widget\u2026", [](WidgetWindow* w) { w->host_.show_gallery(); });
  item("Remove widget", [](WidgetWindow* w) { w->host_.remove_widget(w->instance_.id); });
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  item("Open Calderix", [](WidgetWindow* w) { w->host_.open_calderix(); });

  gtk_widget_show_all(menu);
  // GTK deactivates the menu before it activates the chosen item, so destroying the menu at once
  // would take the item away before its action ran.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add_once([](gpointer m) { gtk_widget_destroy(GTK_WIDGET(m)); }, shell);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
}

void WidgetWindow::edit_pin() {
  const PinQuery query(pin_kind(instance_.kind), host_.store());
  const auto suggestions = query.suggested();
  const std::string title(pin_type_name(pin_kind(instance_.kind)));
  GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), GTK_WINDOW(window_), GTK_DIALOG_MODAL, "Cancel",
                                                  GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_OK, nullptr);
  GtkWidget* combo = gtk_combo_box_text_new();
  int active = -1;
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    const auto& e = suggestions[i];
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), e.id.c_str(),
                              e.detail.empty() ? e.name.c_str() : (e.name + " \u2014 " + e.detail).c_str());
    // Row i of the box is suggestion i. If the current pin is unset or not among them, active
    // stays -1 and no row is selected.
    if (active < 0 && instance_.pin && same_pin_id(e.id, *instance_.pin)) active = static_cast<int>(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_pack_start(GTK_BOX(content), combo, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The choice has to be read while the combo box still exists.
  const int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
  gtk_widget_destroy(dialog);
  // Pressing OK with no row selected keeps the present pin, just like Cancel.
  if (response != GTK_RESPONSE_OK || chosen < 0) return;
  auto changed = instance_;
  changed.pin = suggestions[static_cast<std::size_t>(chosen)].id;
  change(changed);
}

}  // namespace calderix::widgets::host
