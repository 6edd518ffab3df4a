/*
 * Shows a tray model as an indicator with a GTK menu and reports clicks by item id. GtkTray::set
 * drives it all: it asks the session bus for a host only while no indicator exists, then applies
 * the picture, the texts and a freshly built menu, and activates the item last. The menu is
 * rebuilt whole on every update, whereas the picture is written and set only when its name
 * changes. Menu items point at the tray's handler member, so the tray has to outlive its menu.
 */
#include "shell/gtk/gtk_tray.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>


namespace calderix {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// The id travels with each menu item; freed with the item.
void on_item_activate(GtkMenuItem* item, gpointer data) {
  // This is the address of handler_, not a copy, so a handler installed after the menu was built
  // is still the one called.
  auto* tray = static_cast<std::function<void(const std::string&)>*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "calderix-id"));
  if (tray && *tray && id) (*tray)(id);
}

// Writes the item's picture where the indicator can read it by name.
std::string write_tray_icon(const std::string& name, std::span<const unsigned char> png) {
  // The result is the directory, not the file: the indicator gets it as its theme path and finds
  // name.png there by the bare name. An empty result means nothing usable was written, and the
  // theme path then stays as it was.
  const char* runtime = g_get_user_runtime_dir();
  std::filesystem::path dir = std::filesystem::path(runtime ? runtime : g_get_tmp_dir()) / "calderix-icons";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return {};
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  auto file = dir / (name + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? dir.string() : std::string();
}

}  // namespace

bool indicator_host_available() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  // The bus daemon itself is asked, so no watcher has to answer. The call blocks its thread for at
  // most 2000 ms, and a timeout counts as no host.
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Clearing here releases the menu while handler_, whose address its items hold, still exists.
GtkTray::~GtkTray() { clear(); }

void GtkTray::clear() {
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  indicator_.reset();
  menu_.reset();
  // Forgetting the name makes the next indicator get its picture even if the model's icon is
  // unchanged.
  applied_icon_.clear();
}

// Returns a floating reference: a submenu is taken over by its parent item, the top menu by set.
// An item with children only opens them, so its own id is never reported.
GtkWidget* GtkTray::build_menu(const std::vector<TrayItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget;
    if (item.separator()) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = item.checked ? gtk_check_menu_item_new_with_label(item.label.c_str())
                            : gtk_menu_item_new_with_label(item.label.c_str());
      // Setting the mark activates the item, so this comes before the signal is connected;
      // otherwise building a ticked item would report a click.
      if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
      if (!item.children.empty()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(item.children));
      } else if (!item.id.empty()) {
        g_object_set_data_full(G_OBJECT(widget), "calderix-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), &handler_);
      }
      gtk_widget_set_sensitive(widget, item.enabled);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return menu;
}

void GtkTray::apply_icon(const TrayModel& model) {
  const std::string& name = model.icon;
  // The name alone decides: new bytes under the name already applied are ignored, so a changed
  // picture needs a new name.
  if (name.empty() || name == applied_icon_) return;
  if (!model.icon_png.empty()) {
    const std::string dir = write_tray_icon(name, model.icon_png);
    if (!dir.empty()) app_indicator_set_icon_theme_path(indicator_.get(), dir.c_str());
  }
  app_indicator_set_icon_full(indicator_.get(), name.c_str(), model.tooltip.c_str());
  applied_icon_ = name;
}

bool GtkTray::set(const std::optional<TrayModel>& model) {
  if (!model) {
    clear();
    return true;
  }
  if (!indicator_) {
    if (!indicator_host_available()) return false;
    indicator_.reset(app_indicator_new(model->id.c_str(), model->icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator_) return false;
  }
  apply_icon(*model);
  app_indicator_set_title(indicator_.get(), model->tooltip.c_str());
  // The last argument is only a width guide for the label and is not shown.
  app_indicator_set_label(indicator_.get(), model->title.c_str(), "  99");

  GtkWidget* menu = build_menu(model->items);
  // Sinking the floating reference gives menu_ one of its own. The old menu is let go only after
  // the indicator has the new one.
  g_object_ref_sink(menu);
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
  menu_.reset(menu);
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return true;
}

}  // namespace calderix
