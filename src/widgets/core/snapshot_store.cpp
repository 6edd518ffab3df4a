/*
 * Works out the snapshot folder, then loads one JSON file per call through read_whole_file and the
 * matching decode function. A store's dir is set when the store is created, and each load reads
 * the disk again. A missing folder, a failed read and a refused file all come back as nullopt.
 */
#include "widgets/core/snapshot_store.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/files/xdg_folders.hpp"
#include "widgets/core/snapshot_decoder.hpp"

namespace calderix::widgets {

namespace {

// The writer keeps at most 50 pins of a few kilobytes each; a file far beyond that is not ours.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

}  // namespace

std::optional<std::string> app_group(std::string_view configured) {
  if (!configured.empty() && (configured.front() == '.' || configured.front() == '$')) return std::nullopt;
  return std::string(configured);
}

std::optional<std::filesystem::path> snapshot_dir(std::string_view configured_group) {
  const auto group = app_group(configured_group);
  if (!group) return std::nullopt;
  // Looked at after the group check, so a refused group wins over the variable, while an empty
  // group still works with it. An empty variable counts as unset.
  if (const char* dir = std::getenv("CALDERIX_WIDGETS_DIR"); dir && *dir) return std::filesystem::path(dir);
  if (group->empty()) return std::nullopt;
  auto base = xdg_folder(XdgFolder::Data);
  if (!base) return std::nullopt;
  return *base / *group / "widgets";
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  // The last read usually fails for want of a full buffer yet still delivers bytes, which gcount
  // reports: a 10,000-byte file arrives as 8192 and then 1808.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked as the bytes arrive, so an oversized file is given up early instead of being held
    // whole.
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<AlarmsSnapshot> SnapshotStore::load_alarms() const {
  if (!dir) return std::nullopt;
  const auto bytes = read_whole_file(*dir / "alarms.json");
  if (!bytes) return std::nullopt;
  auto snapshot = decode_alarms(*bytes);
  if (!snapshot || snapshot->schemaVersion > kSchemaVersion) return std::nullopt;
  return snapshot;
}

std::optional<AlarmPinsSnapshot> SnapshotStore::read_alarm_pins() const {
  if (!dir) return std::nullopt;
  const auto bytes = read_whole_file(*dir / "alarm-pins.json");
  return bytes ? decode_alarm_pins(*bytes) : std::nullopt;
}

std::optional<MetricPinsSnapshot> SnapshotStore::read_metric_pins() const {
  if (!dir) return std::nullopt;
  const auto bytes = read_whole_file(*dir / "metrics.json");
  return bytes ? decode_metric_pins(*bytes) : std::nullopt;
}

}  // namespace calderix::widgets
