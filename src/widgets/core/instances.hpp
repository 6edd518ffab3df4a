// The widgets placed on the desktop, kept in $XDG_CONFIG_HOME/calderix-widgets/instances.json:
// {"widgets":[{"id","kind","size","pin","position":{"x","y"} or null,"onTop"}]}. The file is
// replaced atomically; one that cannot be read is set aside as instances.json.bak before the next
// write, so nothing the user had is lost.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "widgets/core/widget_kinds.hpp"

namespace calderix::widgets {

struct WidgetPosition {
  int x = 0;
  int y = 0;
  bool operator==(const WidgetPosition&) const = default;
};

struct WidgetInstance {
  std::string id;
  WidgetKind kind = WidgetKind::Alarms;
  WidgetSize size = WidgetSize::Small;
  std::optional<std::string> pin;
  std::optional<WidgetPosition> position;
  bool on_top = false;
  bool operator==(const WidgetInstance&) const = default;
};

// <$XDG_CONFIG_HOME or ~/.config>/calderix-widgets; none without either.
std::optional<std::filesystem::path> widgets_config_dir();

class InstancesFile {
 public:
  explicit InstancesFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // The instances in the file; none in a missing file. An unreadable file reads as none and is
  // moved to instances.json.bak by the next save.
  std::vector<WidgetInstance> load();
  // Throws a UserError when the file cannot be written.
  void save(const std::vector<WidgetInstance>& instances);

  static std::string encode(const std::vector<WidgetInstance>& instances);
  static std::optional<std::vector<WidgetInstance>> decode(std::string_view bytes);

 private:
  std::filesystem::path path_;
  bool unreadable_ = false;
};

// A fresh instance id ("w-" and 12 hex digits), distinct from those given.
std::string new_instance_id(const std::vector<WidgetInstance>& existing);

}  // namespace calderix::widgets
