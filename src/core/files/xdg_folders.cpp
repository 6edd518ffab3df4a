/*
 * Finds the base folders from the environment and creates folders below them that are closed to
 * other users. xdg_folder picks a variable or its fallback under the home folder without touching
 * the disk. The three makers build on each other: make_private_tree starts with
 * make_private_folder, which leaves the creation of absent folders to make_missing_folders.
 */
#include "core/files/xdg_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace calderix {

namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails this test as well, and so counts as unset.
  if (!value || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

struct FolderRule {
  const char* variable;
  const char* under_home;  // nullptr: no fallback
};

FolderRule rule_of(XdgFolder which) {
  switch (which) {
    case XdgFolder::Config: return {"XDG_CONFIG_HOME", ".config"};
    case XdgFolder::Data: return {"XDG_DATA_HOME", ".local/share"};
    case XdgFolder::State: return {"XDG_STATE_HOME", ".local/state"};
    case XdgFolder::Cache: return {"XDG_CACHE_HOME", ".cache"};
    case XdgFolder::Runtime: break;
  }
  return {"XDG_RUNTIME_DIR", nullptr};
}

}  // namespace

std::optional<std::filesystem::path> home_folder() { return absolute_variable("HOME"); }

std::optional<std::filesystem::path> xdg_folder(XdgFolder which) {
  const FolderRule rule = rule_of(which);
  if (auto set = absolute_variable(rule.variable)) return set;
  if (!rule.under_home) return std::nullopt;
  if (auto home = home_folder()) return *home / rule.under_home;
  return std::nullopt;
}

std::error_code make_missing_folders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  // Climbs until a folder exists. For /home/u/.config/x/logs, with only /home/u there, the list is
  // logs, x, .config, which the second loop creates in reverse. A relative path ends at the empty
  // parent.
  for (std::filesystem::path p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so without this the climb would never end.
    if (p == p.parent_path()) break;
  }
  // From the top down, each with 0700: mkdir takes the umask's bits away, never adds any.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is no failure: another process may have made the folder since the check above.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  return {};
}

std::error_code make_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) {
    struct stat st {};
    // Another user's folder is left as it is, and no error is reported for it.
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0) {
      ::chmod(dir.c_str(), 0700);
    }
    return {};
  }
  if (auto made = make_missing_folders(dir)) return made;
  // mkdir's EEXIST also covers a plain file of that name, so success above does not yet prove that
  // a folder is there.
  if (!std::filesystem::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::error_code make_private_tree(const std::filesystem::path& dir) {
  if (auto made = make_private_folder(dir)) return made;
  namespace fs = std::filesystem;
  std::error_code ec;
  const uid_t me = ::geteuid();
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
    // A file of 0644 becomes 0600 and a folder of 02755 becomes 0700. For other kinds `want`
    // equals the present mode, so chmod, which would follow a link to its target, is not called on
    // one.
    const mode_t want = S_ISDIR(st.st_mode) ? 0700 : S_ISREG(st.st_mode) ? 0600 : st.st_mode & 07777;
    if ((st.st_mode & 07777) != want) ::chmod(it->path().c_str(), want);
  }
  return {};
}

}  // namespace calderix
