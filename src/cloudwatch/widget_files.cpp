/*
 * Replaces the widget files so that a reader sees either the old content or the new, not a
 * half-written mix. write_widget_snapshot finds the folder and hands the bytes to
 * write_widget_file, which reports failures as error codes; the first one in the process is logged
 * and later ones are dropped.
 */
#include "cloudwatch/widget_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/files/app_log.hpp"
#include "core/files/data_folders.hpp"
#include "core/files/xdg_folders.hpp"

namespace calderix::cloudwatch {

namespace {

std::atomic<bool> failure_logged{false};

// One lock per file name, so two writers of one file never share its temporary file.
std::mutex& file_lock(std::string_view file_name) {
  // The guard covers only the lookup. Entries are never removed and map nodes do not move, so the
  // returned reference stays valid after the guard is released.
  static std::mutex guard;
  static std::map<std::string, std::mutex, std::less<>> locks;
  std::lock_guard lock(guard);
  auto it = locks.find(file_name);
  if (it == locks.end()) it = locks.try_emplace(std::string(file_name)).first;
  return it->second;
}

// Call it straight after the failing call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Synced before the caller renames, so that the new name does not point at data still unwritten
  // after a crash.
  return ::fsync(fd) == 0 ? std::error_code{} : last_error();
}

}  // namespace

std::optional<std::filesystem::path> widget_data_dir() {
  // A variable set to an empty string counts as unset.
  if (const char* dir = std::getenv("CALDERIX_WIDGETS_DIR"); dir && *dir) return std::filesystem::path(dir);
  auto base = xdg_folder(XdgFolder::Data);
  if (!base) return std::nullopt;
  return *base / std::string(kBundleId) / "widgets";
}

std::error_code write_widget_file(const std::filesystem::path& folder, std::string_view file_name,
                                  std::string_view bytes) {
  std::error_code error = make_private_folder(folder);
  if (error) return error;
  std::lock_guard lock(file_lock(file_name));
  // The temporary file sits in the target folder because rename cannot cross filesystems. The pid
  // keeps processes apart, the lock threads.
  const std::filesystem::path temp = folder / fmt::format(".{}.{}.tmp", file_name, ::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  error = write_all(fd, bytes);
  // The descriptor is closed even after a failed write, but the earlier error is the one kept.
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temp.c_str(), (folder / std::string(file_name)).c_str()) != 0) error = last_error();
  if (error) ::unlink(temp.c_str());
  return error;
}

std::string widget_error_kind(const std::error_code& error) {
  switch (error.value()) {
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "entity not found";
    case EEXIST: return "entity already exists";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ENOSPC: return "no storage space";
    case EROFS: return "read-only filesystem or storage medium";
    default: return "other error";
  }
}

void write_widget_snapshot(std::string_view base_name, std::string_view bytes) {
  const auto folder = widget_data_dir();
  if (!folder) return;
  const std::error_code error = write_widget_file(*folder, fmt::format("{}.json", base_name), bytes);
  // The flag is touched only on failure, since a success returns before the exchange; exchange
  // lets just one of several failing threads go on to log.
  if (!error || failure_logged.exchange(true)) return;
  app_log_warn("widgets", fmt::format("Could not update the widget data: {}", widget_error_kind(error)));
}

}  // namespace calderix::cloudwatch
