/*
 * Works out how the running program got onto this computer and whether an apt source can update
 * it. default_install_places gathers the paths, install_kind judges them by folder layout and then
 * by dpkg's file lists, and apt_source_offers runs apt-cache and passes its text to
 * policy_names_apt_source. A file list that cannot be read, or a command that fails, counts as a
 * no rather than an error.
 */
#include "desktop/installation.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/process/child_spawn.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/process/owned_fd.hpp"
#include "core/process/tool_runner.hpp"  // inherited_environment

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackageName = "calderix";

// A list that cannot be opened gives no lines and so answers false. Lines are compared whole, so
// the entry /usr/bin/calderix-headless does not match /usr/bin/calderix.
bool list_names(const fs::path& list, const fs::path& file) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line == file.native()) return true;
  }
  return false;
}

// "calderix.list", or "calderix:<arch>.list" for a package of one architecture among several.
bool packaged_file(const fs::path& info, const fs::path& file) {
  std::error_code ec;
  if (list_names(info / (std::string(kPackageName) + ".list"), file)) return true;
  // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and the
  // answer is false.
  for (fs::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The colon belongs to the prefix, which keeps out the list of another package such as
    // calderix-extra.
    if (name.starts_with(std::string(kPackageName) + ":") && name.ends_with(".list") && list_names(it->path(), file))
      return true;
  }
  return false;
}

fs::path read_running_executable() {
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/self/exe", ec).native();
  if (ec) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

// Runs the program to its end and answers its standard output; none when it could not run or
// did not succeed. Its standard input and error are the null device.
std::optional<std::string> output_of(const std::string& program, const std::vector<std::string>& args) {
  OwnedFd read_end, write_end;
  if (!make_pipe(read_end, write_end)) return std::nullopt;
  OwnedFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  OwnedFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const auto environment = inherited_environment();
  const std::optional<std::string> here;
  const pid_t pid =
      spawn_child_in_own_group({program, args, environment, here}, null_in.fd, write_end.fd, null_out.fd);
  // The parent's copy of the write end must be closed before reading: while it is open, read never
  // reports end of file and the loop below would hang.
  write_end.reset();
  if (pid < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  // The pipe is drained before the wait. A child that fills the pipe blocks until someone reads,
  // so waiting first could leave both sides stuck.
  for (;;) {
    const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed too, and the output collected so far is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Accepts '-' as well, so a negative priority such as -1 passes; empty text does not.
bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos; }

}  // namespace

const fs::path& running_executable() {
  // Read once, on the first call; later calls get the same path, even when that first read came
  // back empty.
  static const fs::path exe = read_running_executable();
  return exe;
}

InstallPlaces default_install_places() {
  InstallPlaces places;
  places.executable = running_executable();
  const char* admin = std::getenv("DPKG_ADMINDIR");
  // An unset, empty or relative DPKG_ADMINDIR falls back to the default folder.
  places.dpkg_info = fs::path(admin && *admin == '/' ? admin : "/var/lib/dpkg") / "info";
  if (auto apt_cache = find_executable("apt-cache")) places.apt_cache = *apt_cache;
  return places;
}

bool policy_names_apt_source(std::string_view policy_output) {
  // Below "Version table:" come the versions (" *** 1.2 100" for the installed one, "     1.1 500"),
  // each followed by its sources, a priority and a place: "        500 http://... Packages".
  std::istringstream in{std::string(policy_output)};
  std::string line;
  bool in_table = false;
  while (std::getline(in, line)) {
    if (!in_table) {
      in_table = line.find("Version table:") != std::string::npos;
      continue;
    }
    std::istringstream fields(line);
    std::string first, second;
    // "*** 1.2 100" is skipped here. "1.1 500" fails below on its first field, and a version of
    // digits alone, "12 500", on its second. "100 /var/lib/dpkg/status" is dpkg's own record, so
    // only "500" followed by another place answers true.
    if (!(fields >> first >> second) || first == "***") continue;
    // A version line ends with its priority; a source line starts with one, and its place is
    // never a bare number.
    if (all_digits(first) && !all_digits(second) && second != "/var/lib/dpkg/status") return true;
  }
  return false;
}

bool apt_source_offers(const InstallPlaces& places) {
  if (places.apt_cache.empty()) return false;
  auto out = output_of(places.apt_cache.native(), {"policy", std::string(kPackageName)});
  return out && policy_names_apt_source(*out);
}

InstallKind install_kind(const InstallPlaces& places, std::string_view app_id) {
  const fs::path& exe = places.executable;
  if (exe.empty() || exe.filename() == "calderix-headless") return InstallKind::Build;
  const fs::path bin = exe.parent_path();
  if (bin.filename() != "bin") return InstallKind::Build;
  std::error_code ec;
  // For /usr/bin/calderix this is /usr/share/applications/<app id>.desktop. Without that entry the
  // program counts as a build, and dpkg's lists are not searched.
  const fs::path entry = bin.parent_path() / "share" / "applications" / (std::string(app_id) + ".desktop");
  if (!fs::is_regular_file(entry, ec)) return InstallKind::Build;
  return packaged_file(places.dpkg_info, exe) ? InstallKind::Package : InstallKind::Installed;
}

}  // namespace calderix::desktop
