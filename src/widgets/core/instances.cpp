/*
 * Stores the list of placed widgets as JSON and makes ids for new ones. The load and save calls of
 * one InstancesFile share the unreadable_ flag: load sets it when the file exists but yields no
 * list, and the next save then moves that file aside before writing. Load therefore has to run
 * first on the same object, or save replaces a damaged file without a backup. Encoding and
 * decoding are static and touch no file.
 */
#include "widgets/core/instances.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <system_error>

#include "core/files/atomic_file.hpp"
#include "core/json/json.hpp"
#include "core/files/xdg_folders.hpp"
#include "core/json/json_reader.hpp"
#include "widgets/core/snapshot_store.hpp"

namespace calderix::widgets {

std::optional<std::filesystem::path> widgets_config_dir() {
  auto base = xdg_folder(XdgFolder::Config);
  if (!base) return std::nullopt;
  return *base / "calderix-widgets";
}

std::string InstancesFile::encode(const std::vector<WidgetInstance>& instances) {
  Json list = Json::array();
  for (const auto& w : instances) {
    Json item = Json::object();
    item["id"] = w.id;
    item["kind"] = kind_id(w.kind);
    item["size"] = std::string(size_name(w.size));
    // Null stands for "no pin" and, below, "not placed yet"; decode leaves both fields unset when
    // it meets null.
    item["pin"] = w.pin ? Json(*w.pin) : Json(nullptr);
    item["position"] = w.position ? Json{{"x", w.position->x}, {"y", w.position->y}} : Json(nullptr);
    item["onTop"] = w.on_top;
    list.push_back(std::move(item));
  }
  Json root = Json::object();
  root["widgets"] = std::move(list);
  return root.dump(2) + "\n";
}

// Strict about the structure, id and kind: one bad item rejects the whole list, so load reports
// the file as unreadable instead of dropping that widget. The other fields are lenient and keep
// their defaults when missing or of the wrong type.
std::optional<std::vector<WidgetInstance>> InstancesFile::decode(std::string_view bytes) {
  try {
    const Json root = json::parse(bytes);
    const auto it = root.find("widgets");
    if (!root.is_object() || it == root.end() || !it->is_array()) return std::nullopt;
    std::vector<WidgetInstance> out;
    auto to_int = [](const Json& v) -> std::optional<int> {
      if (!v.is_number_integer()) return std::nullopt;
      const auto n = v.get<std::int64_t>();
      // The range is tested before narrowing: 3000000000 is above the int maximum of 2147483647,
      // so it gives no value and the widget's position stays unset.
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
      return static_cast<int>(n);
    };
    for (const auto& item : *it) {
      if (!item.is_object()) return std::nullopt;
      WidgetInstance w;
      const auto id = item.find("id");
      const auto kind = item.find("kind");
      const auto size = item.find("size");
      if (id == item.end() || !id->is_string() || kind == item.end() || !kind->is_string()) return std::nullopt;
      w.id = id->get<std::string>();
      const auto k = kind_from_id(kind->get<std::string>());
      if (!k) return std::nullopt;
      w.kind = *k;
      if (size != item.end() && size->is_string() && size->get<std::string>() == "medium") w.size = WidgetSize::Medium;
      if (const auto pin = item.find("pin"); pin != item.end() && pin->is_string()) w.pin = pin->get<std::string>();
      if (const auto pos = item.find("position"); pos != item.end() && pos->is_object()) {
        const auto x = pos->find("x");
        const auto y = pos->find("y");
        // A position needs both coordinates; one alone is ignored.
        if (x != pos->end() && y != pos->end()) {
          const auto xi = to_int(*x);
          const auto yi = to_int(*y);
          if (xi && yi) w.position = WidgetPosition{*xi, *yi};
        }
      }
      if (const auto top = item.find("onTop"); top != item.end() && top->is_boolean()) w.on_top = top->get<bool>();
      out.push_back(std::move(w));
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<WidgetInstance> InstancesFile::load() {
  unreadable_ = false;
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) return {};
  const auto bytes = read_whole_file(path_);
  // A failed read and a failed decode end alike, as no list.
  auto decoded = bytes ? decode(*bytes) : std::nullopt;
  if (!decoded) {
    unreadable_ = true;
    return {};
  }
  return std::move(*decoded);
}

void InstancesFile::save(const std::vector<WidgetInstance>& instances) {
  std::error_code error = make_private_folder(path_.parent_path());
  if (unreadable_) {
    std::filesystem::path backup = path_;
    // Appends to the full name, giving instances.json.bak, where replace_extension would drop
    // ".json".
    backup += ".bak";
    std::filesystem::rename(path_, backup, error);
    // Cleared so that a later save does not move the newly written file over the backup.
    unreadable_ = false;
  }
  replace_file_atomically(path_, encode(instances), ReplaceMode{0600, false});
}

std::string new_instance_id(const std::vector<WidgetInstance>& existing) {
  std::random_device device;
  std::mt19937_64 random(device());
  for (;;) {
    // The mask keeps 48 bits, which is 12 hex digits, and the format pads with zeros: 0xab becomes
    // "w-0000000000ab". The loop draws again while the id is taken.
    std::string id = fmt::format("w-{:012x}", random() & 0xFFFFFFFFFFFFull);
    bool taken = false;
    for (const auto& w : existing) taken = taken || w.id == id;
    if (!taken) return id;
  }
}

}  // namespace calderix::widgets
