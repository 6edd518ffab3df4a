#include "core/files/data_folders.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/xdg_folders.hpp"

namespace calderix {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> home() { return home_folder(); }

std::optional<fs::path> config_home_if_any() { return xdg_folder(XdgFolder::Config); }

// Failures are left for the caller's open.
void make_private_dir(const fs::path& dir) { (void)make_private_folder(dir); }

bool exists_following_links(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool is_regular_following_links(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// rename(2) only: a move to another file system fails and leaves the file where it was.
std::error_code move(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

fs::path with_suffix(const fs::path& dir, std::string_view name, std::string_view suffix) {
  return dir / (std::string(name) + std::string(suffix));
}

void warn_kept(std::string_view name, const std::string& why) {
  write_app_log(AppLogLevel::Warn, "storage", fmt::format("Kept {} in its old folder: {}", name, why));
}

// Versions before this one kept the log in the data folder. While the new folder has no log
// and the old one does, the old log (and its rotated half) moves over; when it cannot (another
// file system, a refusal), the log stays in the old folder, which is then the one used.
bool carry_old_log(const fs::path& old_dir, const fs::path& new_dir) {
  const fs::path current = new_dir / "calderix.log";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(current, ec))) return true;
  const fs::path old_log = old_dir / "calderix.log";
  if (!fs::is_regular_file(fs::symlink_status(old_log, ec))) return true;
  if (move(old_log, current)) return false;
  const fs::path old_rotated = old_dir / "calderix.log.1";
  if (fs::is_regular_file(fs::symlink_status(old_rotated, ec))) (void)move(old_rotated, new_dir / "calderix.log.1");
  return true;
}

}  // namespace

std::optional<fs::path> private_temp_location() {
  if (auto runtime = xdg_folder(XdgFolder::Runtime)) return *runtime / std::string(kBundleId);
  if (auto cache = xdg_folder(XdgFolder::Cache)) return *cache / std::string(kBundleId) / "tmp";
  return std::nullopt;
}

NoDataFolderError::NoDataFolderError()
    : UserError(
          "Calderix cannot find your home folder (HOME is not set), so it has no place to keep its data.") {}

fs::path config_home() {
  auto c = config_home_if_any();
  if (!c) throw NoDataFolderError();
  return *c;
}

fs::path app_data_dir() {
  fs::path dir = config_home() / std::string(kBundleId);
  make_private_dir(dir);
  return dir;
}

fs::path app_logs_dir() {
  auto state = xdg_folder(XdgFolder::State);
  if (!state) throw NoDataFolderError();
  const fs::path dir = *state / std::string(kBundleId) / "logs";
  make_private_dir(dir);
  const auto config = config_home_if_any();
  if (!config) return dir;
  const fs::path old = *config / std::string(kBundleId) / "logs";
  return carry_old_log(old, dir) ? dir : old;
}

void remove_stale_temp_files_at_start() {
  // A minute's grace: another instance of the program may be half-way through a save.
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::vector<fs::path> folders;
  for (XdgFolder base : {XdgFolder::Config, XdgFolder::Data, XdgFolder::State}) {
    const auto root = xdg_folder(base);
    if (!root) continue;
    const fs::path ours = *root / std::string(kBundleId);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(ours, ec))) continue;
    folders.push_back(ours);
    for (fs::directory_iterator it(ours, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (it->is_directory(kind) && !it->is_symlink(kind)) folders.push_back(it->path());
    }
  }
  for (const auto& folder : folders) {
    try {
      (void)remove_stale_temp_files(folder, cutoff);
    } catch (const std::exception&) {
      // A folder that cannot be read keeps its files.
    }
  }
}

WebViewFolders web_view_folders() {
  WebViewFolders folders;
  try {
    folders.data = app_data_dir() / "webview";
    if (make_private_tree(folders.data)) folders.data.clear();
  } catch (const std::exception&) {
    folders.data.clear();  // no configuration folder
  }
  if (auto cache = xdg_folder(XdgFolder::Cache)) {
    // The program's cache folder too: whoever may write there could swap the web view's.
    const fs::path ours = *cache / std::string(kBundleId);
    folders.cache = ours / "webview";
    if (make_private_folder(ours) || make_private_tree(folders.cache)) folders.cache.clear();
  }
  return folders;
}

std::vector<fs::path> legacy_data_dirs() {
  std::vector<fs::path> dirs;
  if (auto h = home()) dirs.push_back(*h / "Library/Application Support/Quillmarrow");
  if (auto c = config_home_if_any()) {
    dirs.push_back(*c / "Quillmarrow");
    dirs.push_back(*c / "quillmarrow");
  }
  return dirs;
}

std::vector<fs::path> legacy_project_dir() {
  if (!home()) return {};
  if (auto c = config_home_if_any()) return {*c / "com.quillmarrow.app"};
  return {};
}

fs::path migrate_legacy_file(std::string_view name, const std::vector<fs::path>& candidates) {
  const fs::path data = app_data_dir();
  const fs::path target = data / std::string(name);
  if (exists_following_links(target)) return target;

  for (const auto& dir : candidates) {
    const fs::path old = dir / std::string(name);
    if (!is_regular_following_links(old)) continue;

    if (auto ec = move(old, target)) {
      warn_kept(name, ec.message());
      return old;
    }
    // The database and its companions must stay together: when a companion cannot follow,
    // everything moved so far goes back and the old folder stays in use.
    std::vector<std::pair<fs::path, fs::path>> moved{{old, target}};
    for (std::string_view suffix : {"-wal", "-shm"}) {
      const fs::path from = with_suffix(dir, name, suffix);
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(from, ec))) continue;
      const fs::path to = with_suffix(data, name, suffix);
      if (auto err = move(from, to)) {
        bool restored = true;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
          if (move(it->second, it->first)) restored = false;
        }
        warn_kept(name, err.message());
        return restored ? old : target;
      }
      moved.emplace_back(from, to);
    }
    return target;
  }
  return target;
}

}  // namespace calderix
