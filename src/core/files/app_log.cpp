#include "core/files/app_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // Access-key identifiers travel next to the secret (STS answers, credential_process output).
    "accesskeyid", "access_key_id",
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

// A value that an earlier pass has replaced already, perhaps inside its quotes.
// "Bearer"/"Basic" and the blanks after it may stand before the value.
bool starts_redacted(std::string_view value) {
  const auto skip = [&] {
    while (!value.empty() && (value.front() == '"' || value.front() == '\'' || value.front() == '\\' ||
                              value.front() == '\t'))
      value.remove_prefix(1);
  };
  skip();
  for (std::string_view scheme : {"bearer", "basic"}) {
    if (value.size() > scheme.size() && ascii_lower(value.substr(0, scheme.size())) == scheme &&
        value[scheme.size()] == '\t') {
      value.remove_prefix(scheme.size());
      skip();
    }
  }
  return value.starts_with("[redacted");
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
    if (starts_redacted(word.substr(p + 1))) return {std::string(word)};  // the value is gone already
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


// --- structural redaction: passes over the whole text, each linear in its length ---

constexpr std::string_view kRedacted = "[redacted]";
constexpr std::string_view kRedactedKeyId = "[redacted-access-key]";
constexpr std::string_view kRedactedPem = "[redacted-private-key]";

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_key_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "-----BEGIN <label>PRIVATE KEY-----" at `at`: the end of the marker, or npos.
std::size_t pem_marker_end(std::string_view text, std::size_t at, std::string_view kind) {
  std::size_t i = at + 5 + kind.size();  // past "-----" and "BEGIN "/"END "
  const std::size_t label_start = i;
  while (i < text.size() && i - label_start < 64 && (is_upper_or_digit(text[i]) || text[i] == ' ')) ++i;
  const std::string_view label = text.substr(label_start, i - label_start);
  if (!label.ends_with("PRIVATE KEY") || text.substr(i, 5) != "-----") return std::string_view::npos;
  return i + 5;
}

// Private-key blocks go whole, across lines; a block without its end goes to the end of the text.
std::string redact_pem_blocks(std::string_view text) {
  std::string out;
  std::size_t done = 0, from = 0;
  for (;;) {
    const std::size_t begin = text.find("-----BEGIN ", from);
    if (begin == std::string_view::npos) break;
    if (pem_marker_end(text, begin, "BEGIN ") == std::string_view::npos) {
      from = begin + 1;
      continue;
    }
    out.append(text.substr(done, begin - done));
    out += kRedactedPem;
    std::size_t stop = text.size();
    for (std::size_t end = text.find("-----END ", begin); end != std::string_view::npos;
         end = text.find("-----END ", end + 1)) {
      if (auto e = pem_marker_end(text, end, "END "); e != std::string_view::npos) {
        stop = e;
        break;
      }
    }
    done = from = stop;
  }
  out.append(text.substr(done));
  return out;
}

// scheme://user:password@host: the password goes, the user and host stay.
std::string redact_url_passwords(std::string_view text) {
  std::string out;
  std::size_t done = 0, from = 0;
  for (;;) {
    const std::size_t scheme_end = text.find("://", from);
    if (scheme_end == std::string_view::npos) break;
    const std::size_t start = scheme_end + 3;
    std::size_t i = start, at = std::string_view::npos;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
          static_cast<unsigned char>(c) <= ' ')
        break;
      if (c == '@') at = i;
      ++i;
    }
    from = i > start ? i : start;
    if (at == std::string_view::npos) continue;
    const std::size_t colon = text.substr(start, at - start).find(':');
    if (colon == std::string_view::npos || start + colon + 1 == at) continue;
    if (text.substr(start + colon + 1, at - start - colon - 1) == kRedacted) continue;
    out.append(text.substr(done, start + colon + 1 - done));
    out += kRedacted;
    done = at;
  }
  out.append(text.substr(done));
  return out;
}

// The end of a value that starts at `i` (after its opening quote when `quote` is set): a quoted
// value ends at its closing quote (backslash escapes and escaped-JSON levels understood), a
// bare one at white space or a delimiter.
struct ValueSpan {
  std::size_t begin, end, after;  // the secret is [begin, end); scanning goes on at `after`
};

ValueSpan value_span(std::string_view text, std::size_t i) {
  // An opening quote, possibly escaped (JSON inside a JSON string): k backslashes and a quote.
  std::size_t k = 0;
  while (i + k < text.size() && text[i + k] == '\\') ++k;
  if (i + k < text.size() && (text[i + k] == '"' || text[i + k] == '\'')) {
    const char quote = text[i + k];
    const std::size_t begin = i + k + 1;
    std::size_t j = begin, run = 0;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (k == 0 && c == '\\') {
        ++j;  // an escaped character inside a plain quoted value
        continue;
      }
      if (c == quote && run == k) {
        return {begin, j - k, j + 1};
      }
      run = c == '\\' ? run + 1 : 0;
    }
    return {begin, text.size(), text.size()};  // unterminated: the rest is the value
  }
  if (k > 0) return {i, i, i};
  std::size_t j = i;
  while (j < text.size()) {
    const char c = text[j];
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '&' || c == '"' || c == '\'' ||
        c == '}' || c == ']' || c == '\\')
      break;
    ++j;
  }
  return {i, j, j};
}

bool already_redacted(std::string_view text, std::size_t at) { return text.substr(at).starts_with("[redacted"); }

bool is_auth_scheme(std::string_view word) {
  const std::string lower = ascii_lower(word);
  return lower == "bearer" || lower == "basic";
}

// Secret-named keys followed by a value, in any of the shapes logs carry them:
// key=value, key: value, "key":"value" (at any depth, escaped or not), key<TAB>value,
// key,value (CSV), and "Bearer"/"Basic" followed by a credential.
std::string redact_key_values(std::string_view text) {
  std::string out;
  std::size_t done = 0, i = 0;
  const auto replace = [&](ValueSpan v) {
    if (v.end <= v.begin || already_redacted(text, v.begin)) return;
    out.append(text.substr(done, v.begin - done));
    out += kRedacted;
    done = v.end;
  };
  while (i < text.size()) {
    if (!is_key_char(text[i]) || (i > 0 && is_key_char(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t key_end = i;
    while (key_end < text.size() && is_key_char(text[key_end])) ++key_end;
    const std::string_view key = text.substr(i, key_end - i);
    i = key_end;
    if (is_auth_scheme(key)) {
      std::size_t j = key_end;
      while (j < text.size() && is_blank(text[j])) ++j;
      if (j == key_end || j >= text.size() || already_redacted(text, j)) continue;
      const ValueSpan v = value_span(text, j);
      if (is_auth_scheme(text.substr(v.begin, v.end - v.begin))) continue;
      replace(v);
      i = std::max(i, v.after);
      continue;
    }
    if (!names_secret(key)) continue;
    // A tab, or the escape \t of one inside a JSON string: the length of the blank at k.
    const auto tab_at = [&](std::size_t k) -> std::size_t {
      if (k < text.size() && text[k] == '\t') return 1;
      return k + 1 < text.size() && text[k] == '\\' && text[k + 1] == 't' ? 2 : 0;
    };
    std::size_t j = key_end;
    while (j < text.size() && (text[j] == '"' || text[j] == '\'' ||
                               (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\'))))
      ++j;  // closing quotes, escaped or not
    const std::size_t blank_start = j;
    bool tab = false;
    for (;;) {
      if (j < text.size() && text[j] == ' ') {
        ++j;
      } else if (const std::size_t t = tab_at(j)) {
        j += t;
        tab = true;
      } else {
        break;
      }
    }
    if (j < text.size() && (text[j] == '=' || text[j] == ':')) {
      ++j;
      while (j < text.size() && (text[j] == ' ' || tab_at(j))) j += std::max<std::size_t>(1, tab_at(j));
    } else if (j < text.size() && text[j] == ',' && j == blank_start) {
      ++j;
    } else if (!tab) {
      continue;
    }
    if (j >= text.size() || text[j] == '{' || text[j] == '[') continue;  // nested keys are found on their own
    ValueSpan v = value_span(text, j);
    if (is_auth_scheme(text.substr(v.begin, v.end - v.begin)) && v.end < text.size() && is_blank(text[v.end]))
      continue;  // "Authorization: Bearer <token>": the scheme's own turn redacts the token
    replace(v);
    i = std::max(i, v.after);
  }
  out.append(text.substr(done));
  return out;
}

// AWS access-key identifiers anywhere: AKIA or ASIA and 16 upper-case letters or digits,
// not part of a longer such run.
std::string redact_access_key_ids(std::string_view text) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t i = 0; i + 20 <= text.size(); ++i) {
    if (text[i] != 'A' || (i > 0 && is_upper_or_digit(text[i - 1]))) continue;
    const std::string_view head = text.substr(i, 4);
    if (head != "AKIA" && head != "ASIA") continue;
    std::size_t j = i + 4;
    while (j < text.size() && j < i + 21 && is_upper_or_digit(text[j])) ++j;
    if (j - i != 20) continue;
    out.append(text.substr(done, i - done));
    out += kRedactedKeyId;
    done = j;
    i = j - 1;
  }
  out.append(text.substr(done));
  return out;
}

std::string redact_words(std::string_view text);

}  // namespace

std::string redact_secrets(std::string_view text) {
  return redact_words(redact_access_key_ids(redact_key_values(redact_url_passwords(redact_pem_blocks(text)))));
}

namespace {

// The word rules: words split at spaces and line feeds.
std::string redact_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Follow pending = Follow::None;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find_first_of(" \n", start);
    const std::string_view word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (start > 0) out += text[start - 1];
    if (word.empty()) {
      // Runs of spaces keep whatever the previous word asked for.
    } else if (pending == Follow::Value) {
      const std::string lower = ascii_lower(trim_non_alnum(word));
      if (lower == "bearer" || lower == "basic") {
        out += word;  // "Authorization: Bearer <token>": the token is the value
      } else if (starts_redacted(word)) {
        out += word;
        pending = Follow::None;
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

}  // namespace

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
  return fmt::format("{} {:<5} [{}] {}\n", format_iso8601(at, true), level == AppLogLevel::Error ? "ERROR" : level == AppLogLevel::Info ? "INFO" : "WARN",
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
