#include "shell/gtk/gtk_tray.hpp"

namespace calderix {

// No indicator yet: the program runs on without a menu-bar item.
bool GtkTray::set(const std::optional<TrayModel>& model) { return !model; }

void GtkTray::on_click(std::function<void(const std::string& id)> handler) { handler_ = std::move(handler); }

}  // namespace calderix
