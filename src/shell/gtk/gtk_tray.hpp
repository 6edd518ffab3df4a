// The menu-bar item on the desktop's indicator area.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace calderix {

class GtkTray {
 public:
  // Installs, replaces or (none) removes the item. False when the desktop has no place for one.
  bool set(const std::optional<TrayModel>& model);
  // Receives the id of a clicked item, on the main thread.
  void on_click(std::function<void(const std::string& id)> handler);

 private:
  std::function<void(const std::string& id)> handler_;
};

}  // namespace calderix
