/*
 * Holds the widget list and the services the windows share. The first activation loads the saved
 * list, starts watching the snapshot directory and the session lock, then builds one window per
 * saved instance; a later one only shows the gallery. File events lead to refresh_all and lock
 * changes to redraw_all. A widget's settings live twice, in instances_ and in its window, so a
 * window reports a change through update_widget, which copies it back and saves the whole list.
 */
#include "widgets/host/host_app.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "widgets/core/pin_queries.hpp"
#include "widgets/host/gallery.hpp"
#include "widgets/host/widget_window.hpp"

namespace calderix::widgets::host {

namespace {

bool is_snapshot_file(GFile* file) {
  // `other` is null for events that concern a single file, so null has to be accepted here.
  if (!file) return false;
  char* name = g_file_get_basename(file);
  const std::string base = name ? name : "";
  g_free(name);
  return base == "alarms.json" || base == "alarm-pins.json" || base == "metrics.json";
}

void on_snapshot_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
  // Plain CHANGED events fall to the default, so a file still being written is not read before its
  // changes-done hint arrives.
  switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_RENAMED:
      // A writer renames its finished temporary file over the target: the new name is `other`.
      if (is_snapshot_file(file) || is_snapshot_file(other)) static_cast<HostApp*>(self)->refresh_all();
      break;
    default: break;
  }
}

void on_session_properties(GDBusProxy* proxy, GVariant*, GStrv, gpointer self) {
  GVariant* value = g_dbus_proxy_get_cached_property(proxy, "LockedHint");
  const bool locked = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  static_cast<HostApp*>(self)->set_session_locked(locked);
}

}  // namespace

HostApp::HostApp(GtkApplication* app, cli::HostOptions options) : app_(app), options_(options) {
  // With no configuration directory file_ stays null: the list starts empty and save() does
  // nothing, so added widgets last only for this run.
  if (const auto dir = widgets_config_dir()) file_ = std::make_unique<InstancesFile>(*dir / "instances.json");
}

HostApp::~HostApp() {
  // The windows and the gallery hold references to this object, so they go before the rest of it.
  windows_.clear();
  gallery_.reset();
  if (monitor_) g_object_unref(monitor_);
  if (session_) g_object_unref(session_);
}

void HostApp::activate() {
  if (started_) {
    // A second start of the program: it opens the gallery here.
    show_gallery();
    return;
  }
  started_ = true;
  if (file_) instances_ = file_->load();
  watch_snapshots();
  // The lock state is read before the first window exists, so the first drawing already follows
  // it.
  watch_lock_state();
  for (const auto& instance : instances_) windows_.push_back(std::make_unique<WidgetWindow>(*this, instance));
  if (windows_.empty()) show_gallery();
}

void HostApp::watch_snapshots() {
  if (!store_.dir) return;
  GFile* dir = g_file_new_for_path(store_.dir->c_str());
  monitor_ = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  g_object_unref(dir);
  if (monitor_) g_signal_connect(monitor_, "changed", G_CALLBACK(on_snapshot_changed), this);
}

void HostApp::watch_lock_state() {
  // logind's view of this session: LockedHint turns true while the screen is locked.
  session_ = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr,
                                           "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                           "org.freedesktop.login1.Session", nullptr, nullptr);
  if (!session_) return;
  g_signal_connect(session_, "g-properties-changed", G_CALLBACK(on_session_properties), this);
  // The signal reports later changes only, so the starting state is read by calling the handler
  // once; it ignores the two null arguments.
  on_session_properties(session_, nullptr, nullptr, this);
}

void HostApp::set_session_locked(bool locked) {
  if (locked == session_locked_) return;
  session_locked_ = locked;
  redraw_all();
}

void HostApp::refresh_all() {
  for (auto& w : windows_) w->refresh();
  if (gallery_) gallery_->redraw();
}

void HostApp::redraw_all() {
  // Repainting is enough here, with no new timelines: a window asks locked() each time it draws.
  for (auto& w : windows_) w->redraw();
  if (gallery_) gallery_->redraw();
}

void HostApp::save() {
  if (!file_) return;
  // A failed write is reported and goes no further, so it does not unwind through the GTK
  // callbacks that lead here; the list in memory keeps the change.
  try {
    file_->save(instances_);
  } catch (const std::exception& e) {
    std::cerr << "calderix-widgets: " << e.what() << "\n";
  }
}

void HostApp::add_widget(WidgetKind kind, WidgetSize size) {
  WidgetInstance instance;
  // The id is chosen against the current list, so this comes before the push_back.
  instance.id = new_instance_id(instances_);
  instance.kind = kind;
  instance.size = size;
  // A new pin widget shows the first pin, as the configuration's default.
  if (kind != WidgetKind::Alarms) {
    if (const auto first = PinQuery(kind == WidgetKind::Alarm ? PinKind::Alarm : PinKind::Metric, store_).default_result()) {
      instance.pin = first->id;
    }
  }
  instances_.push_back(instance);
  save();
  windows_.push_back(std::make_unique<WidgetWindow>(*this, instance));
}

// `id` may refer to the string inside the very window being removed, as its menu passes
// instance_.id. Releasing the window instead of destroying it here keeps that string valid until
// the idle callback runs.
void HostApp::remove_widget(const std::string& id) {
  std::erase_if(instances_, [&](const WidgetInstance& w) { return w.id == id; });
  save();
  // The window goes once its own handler has returned.
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id() == id; });
  if (it == windows_.end()) return;
  WidgetWindow* doomed = it->release();
  windows_.erase(it);
  g_idle_add_once([](gpointer w) { delete static_cast<WidgetWindow*>(w); }, doomed);
}

void HostApp::update_widget(const WidgetInstance& instance) {
  for (auto& w : instances_) {
    if (w.id == instance.id) w = instance;
  }
  save();
}

void HostApp::show_gallery() {
  if (!gallery_) gallery_ = std::make_unique<Gallery>(*this);
  gallery_->present();
}

void HostApp::open_calderix() {
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme("calderix");
  if (handler) {
    g_app_info_launch(handler, nullptr, nullptr, nullptr);
    g_object_unref(handler);
    return;
  }
  const gchar* argv[] = {"calderix", nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

int run_host(int argc, char** argv, const cli::HostOptions& options) {
  (void)argc;
  GtkApplication* app = gtk_application_new("dev.calderix.Calderix.Widgets", G_APPLICATION_DEFAULT_FLAGS);
  auto host = std::make_unique<HostApp>(app, options);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication*, gpointer self) { static_cast<HostApp*>(self)->activate(); }),
                   host.get());
  // Our own options were read already; GTK sees only the program name.
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  // The windows belong to the application, so the host destroys them before the application is
  // released.
  host.reset();
  g_object_unref(app);
  return status;
}

}  // namespace calderix::widgets::host
