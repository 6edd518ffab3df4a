/*
 * Gives each run its own folders inside one private base folder and clears away those of runs that
 * have ended. The process id written into a folder's name by make_private_temp_folder is what the
 * sweep later reads back, so the two must agree on the name's form. Both go through
 * private_temp_dir, which checks the base folder again on each call.
 */
#include "core/files/private_temp.hpp"

#include "core/files/xdg_folders.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "core/files/data_folders.hpp"

namespace calderix {
namespace fs = std::filesystem;

namespace {

// Creates the folder (missing parents 0700 too) and checks it is ours alone.
bool trusted_folder(const fs::path& dir) {
  (void)make_missing_folders(dir.parent_path());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a link, so a link put in the folder's place fails the directory test.
  // Ownership is checked before the chmod below.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// The pid in "<prefix><pid>-…", or 0 when the name is not one of ours.
pid_t pid_of(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  // With the prefix "plan-", the name "plan-4711-a1B2c3" gives 4711. The digits must reach right
  // up to the dash, so "47x1-" gives 0.
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return 0;
  return pid;
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but belongs
// to someone else, so it counts as alive.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<fs::path> private_temp_dir() {
  auto dir = private_temp_location();
  if (!dir || !trusted_folder(*dir)) return std::nullopt;
  return dir;
}

std::optional<fs::path> make_private_temp_folder(std::string_view prefix) {
  const auto base = private_temp_dir();
  if (!base) return std::nullopt;
  std::string pattern = (*base / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in `pattern` itself, which is why the path is
  // built from it afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return fs::path(pattern);
}

void sweep_private_temp_folders(std::string_view prefix, bool include_own) {
  const auto base = private_temp_dir();
  if (!base) return;
  std::error_code ec;
  for (fs::directory_iterator it(*base, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = pid_of(it->path().filename().string(), prefix);
    if (pid == 0) continue;
    // Our own process is alive by definition, so include_own decides for it; for other ids a
    // living process keeps its folder.
    if (pid == ::getpid() ? !include_own : process_alive(pid)) continue;
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
  }
}

}  // namespace calderix
