#include "core/files/app_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "core/files/data_folders.hpp"
#include "core/text/ascii.hpp"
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

// --- redaction ---

constexpr std::string_view kSecretKeys[] = {
    "password", "passwd", "secret", "token", "authorization", "apikey", "api_key",
    "secretaccesskey", "aws_secret_access_key", "sessiontoken", "x-amz-security-token",
};
constexpr std::string_view kUrlMarkers[] = {
    "x-amz-signature", "x-amz-credential", "x-amz-security-token", "signature=", "token=",
};

std::string trim_non_alnum(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && !is_ascii_alnum(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && !is_ascii_alnum(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool names_secret(std::string_view key_part) {
  const std::string key = ascii_lower(trim_non_alnum(key_part));
  if (key.empty()) return false;
  for (auto k : kSecretKeys) {
    if (ends_with(key, k)) return true;
  }
  return false;
}

// What a word asks of the words after it.
enum class Follow {
  None,
  Value,      // the next word is a secret value (after "password:", "Bearer", ...)
  Separator,  // the next word may be a lone "=" or ":" that introduces a secret value
};

struct WordResult {
  std::string text;
  Follow follow = Follow::None;
};

WordResult redact_word(std::string_view word) {
  // A URL whose query carries a signature or token: keep the part before "?".
  if (auto q = word.find('?'); q != std::string_view::npos) {
    const std::string lower = ascii_lower(word);
    for (auto m : kUrlMarkers) {
      if (lower.find(m) != std::string::npos) return {std::string(word.substr(0, q)) + "?[redacted]"};
    }
  }
  // key=value and key:value with a secret-named key.
  for (char sep : {'=', ':'}) {
    auto p = word.find(sep);
    if (p == std::string_view::npos) continue;
    if (!names_secret(word.substr(0, p))) continue;
    if (p + 1 < word.size()) return {std::string(word.substr(0, p + 1)) + "[redacted]"};
    return {std::string(word), Follow::Value};  // "password:" with the value in the next word
  }
  // An access-key identifier.
  const std::string core = trim_non_alnum(word);
  if (core.size() == 20 && (core.starts_with("AKIA") || core.starts_with("ASIA")) &&
      std::all_of(core.begin(), core.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); })) {
    std::string out(word);
    for (std::size_t pos = out.find(core); pos != std::string::npos; pos = out.find(core, pos)) {
      out.replace(pos, core.size(), "[redacted-access-key]");
      pos += std::string_view("[redacted-access-key]").size();
    }
    return {out};
  }
  const std::string lower = ascii_lower(trim_non_alnum(word));
  if (lower == "bearer" || lower == "basic") return {std::string(word), Follow::Value};
  if (word.find_first_of("=:") == std::string_view::npos && names_secret(word)) {
    return {std::string(word), Follow::Separator};
  }
  return {std::string(word)};
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Follow pending = Follow::None;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    const std::string_view word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (start > 0) out += ' ';
    if (word.empty()) {
      // Runs of spaces keep whatever the previous word asked for.
    } else if (pending == Follow::Value) {
      const std::string lower = ascii_lower(trim_non_alnum(word));
      if (lower == "bearer" || lower == "basic") {
        out += word;  // "Authorization: Bearer <token>": the token is the value
      } else {
        out += "[redacted]";
        pending = Follow::None;
      }
    } else if (pending == Follow::Separator && (word == "=" || word == ":")) {
      out += word;
      pending = Follow::Value;
    } else if (pending == Follow::Separator && (word[0] == '=' || word[0] == ':') && word.size() > 1) {
      out += word[0];
      out += "[redacted]";
      pending = Follow::None;
    } else {
      WordResult r = redact_word(word);
      out += r.text;
      pending = r.follow;
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

std::string app_log_category(std::string_view category) {
  std::string out;
  for (char c : category) {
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
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string format_app_log_entry(std::chrono::system_clock::time_point at, AppLogLevel level,
                                 std::string_view category, std::string_view message) {
  return fmt::format("{} {:<5} [{}] {}\n", format_iso8601(at, true), level == AppLogLevel::Error ? "ERROR" : "WARN",
                     app_log_category(category), app_log_message(message));
}

void write_app_log(AppLogLevel level, std::string_view category, std::string_view message) noexcept {
  try {
    const std::string entry = format_app_log_entry(std::chrono::system_clock::now(), level, category, message);
    std::lock_guard lock(log_mutex());
    const fs::path file = app_logs_dir() / "calderix.log";
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec && size + entry.size() > kAppLogLimits.rotate_at_bytes) {
      fs::rename(file, fs::path(file).concat(".1"), ec);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < entry.size()) {
      const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  } catch (...) {
    // Logging never fails its caller.
  }
}

}  // namespace calderix
