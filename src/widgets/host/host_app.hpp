// The GTK program: one small undecorated window per widget from instances.json, the gallery,
// the menus, the timelines and the lock state.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "widgets/cli/command_line.hpp"
#include "widgets/core/instances.hpp"
#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets::host {

class WidgetWindow;
class Gallery;

int run_host(int argc, char** argv, const cli::HostOptions& options);

// What the windows ask of the program: the data, the lock state and changes to the widget list.
class HostApp {
 public:
  HostApp(GtkApplication* app, cli::HostOptions options);
  ~HostApp();

  void activate();

  GtkApplication* application() const { return app_; }
  const SnapshotStore& store() const { return store_; }
  bool locked() const { return options_.redacted || session_locked_; }

  void add_widget(WidgetKind kind, WidgetSize size);
  void remove_widget(const std::string& id);
  // Stores a changed instance (size, pin, position, on top) and saves the file.
  void update_widget(const WidgetInstance& instance);
  void show_gallery();
  void open_calderix();

  // Rebuilds every widget's timeline from the files (a snapshot file was replaced).
  void refresh_all();
  // Redraws every widget (the lock state changed).
  void redraw_all();
  void set_session_locked(bool locked);

 private:
  void save();
  void watch_snapshots();
  void watch_lock_state();

  GtkApplication* app_;
  cli::HostOptions options_;
  SnapshotStore store_;
  std::unique_ptr<InstancesFile> file_;
  std::vector<WidgetInstance> instances_;
  std::vector<std::unique_ptr<WidgetWindow>> windows_;
  std::unique_ptr<Gallery> gallery_;
  GFileMonitor* monitor_ = nullptr;
  GDBusProxy* session_ = nullptr;
  bool session_locked_ = false;
  bool started_ = false;
};

}  // namespace calderix::widgets::host
