/*
 * Formats log entries and appends them to one file, rotating it when it would grow too large. An
 * entry is cleaned and formatted before the lock is taken; under the lock come the notice of lost
 * entries, the rotation and the append. The mutex guards both the file and the count of dropped
 * entries, so threads cannot interleave their entries or miscount. Failure to write is remembered
 * and reported by a later entry, never passed to the caller.
 */
#include "core/files/app_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "core/files/data_folders.hpp"
#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTruncated = "\u2026 [truncated]";

std::mutex& log_mutex() {
  static std::mutex mu;
  return mu;
}

bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// UTF-8 bytes after the first of a character have the form 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string cap(std::string_view s) {
  const std::size_t limit = kAppLogLimits.max_message_bytes;
  if (s.size() <= limit) return std::string(s);
  std::size_t cut = limit;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(s[cut]))) --cut;
  std::string out(s.substr(0, cut));
  out += kTruncated;
  return out;
}

}  // namespace

std::string app_log_category(std::string_view category) {
  std::string out;
  for (char c : category) {
    // Counts kept characters, not input ones: `a b[1]` becomes `ab1`. Dropping brackets and line
    // breaks keeps the bracketed category in the entry unambiguous.
    if (out.size() >= kAppLogLimits.max_category_chars) break;
    if (is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_') out += c;
  }
  return out;
}

std::string app_log_message(std::string_view message) {
  std::string cleaned = redact_secrets(cap(trim_whitespace(message)));
  std::string out;
  out.reserve(cleaned.size());
  for (char c : cleaned) {
    out += c;
    // Indents continuation lines, so a line that starts at the margin begins a new entry.
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string format_app_log_entry(std::chrono::system_clock::time_point at, AppLogLevel level,
                                 std::string_view category, std::string_view message) {
  return fmt::format("{} {:<5} [{}] {}\n", format_iso8601(at, true), level == AppLogLevel::Error ? "ERROR" : level == AppLogLevel::Info ? "INFO" : "WARN",
                     app_log_category(category), app_log_message(message));
}

namespace {

// Entries lost since the last one that was written (a full disk, a folder that cannot be
// made): the next entry that goes in is preceded by one notice that counts them.
std::size_t dropped_entries = 0;

// Appends the whole of `text` or nothing: a short write is cut back off the file.
bool append_whole(int fd, std::string_view text) {
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Cuts the file back to its size on entry, and only if something was written and that size
      // is known.
      if (done > 0 && sized) (void)::ftruncate(fd, st.st_size);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void write_app_log(AppLogLevel level, std::string_view category, std::string_view message) noexcept {
  try {
    const auto now = std::chrono::system_clock::now();
    const std::string entry = format_app_log_entry(now, level, category, message);
    std::lock_guard lock(log_mutex());
    const fs::path file = app_logs_dir() / "calderix.log";
    std::string text = entry;
    if (dropped_entries > 0) {
      text = format_app_log_entry(now, AppLogLevel::Warn, "storage",
                                  fmt::format("{} log {} could not be written (is the disk full?)", dropped_entries,
                                              dropped_entries == 1 ? "entry" : "entries")) +
             entry;
    }
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // For a file that does not exist yet, ec is set and rotation is skipped.
    if (!ec && size + text.size() > kAppLogLimits.rotate_at_bytes) {
      // Replaces an earlier .1 file, so one older log is kept. If the rename fails, the entry
      // still goes to the current file.
      fs::rename(file, fs::path(file).concat(".1"), ec);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      ++dropped_entries;
      return;
    }
    const bool written = append_whole(fd, text);
    ::close(fd);
    // The notice and the entry go in as one text, so the count is cleared only when both were
    // written. After three failures, the next success reports 3 and resets to 0.
    dropped_entries = written ? 0 : dropped_entries + 1;
  } catch (...) {
    // Logging never fails its caller.
  }
}

}  // namespace calderix
