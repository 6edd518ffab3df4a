/*
 * Decides whether a log group name, a stream name or a page token may be sent on, by its size in
 * bytes and then by its content; the stream name and token checks share one scan for control
 * characters.
 */
#include "logs/log_names.hpp"

#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "logs/logs_texts.hpp"

namespace calderix::logs {

namespace {
constexpr std::size_t kMaxNameBytes = 512;
constexpr std::size_t kMaxTokenBytes = 4096;

// The second range takes in DEL and the C1 controls: U+0085 counts, the no-break space U+00A0 does
// not.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
}  // namespace

bool is_valid_log_group_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '/' || c == '#';
    if (!ok) return false;
  }
  return true;
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    // Judged by decoded character, not by byte: É is C3 89, and the byte 89 alone would count as a
    // control, while U+00C9 does not.
    const std::size_t n = utf8_sequence(text, i, &cp);
    if (n == 0) {  // a byte that is not UTF-8 is judged on its own value
      if (is_control(static_cast<unsigned char>(text[i]))) return true;
      ++i;
      continue;
    }
    if (is_control(cp)) return true;
    i += n;
  }
  return false;
}

bool is_valid_log_stream_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name.find_first_of(":*") != std::string_view::npos) return false;
  return !has_control_character(name);
}

std::optional<std::string> validate_page_token(const std::optional<std::string>& token) {
  // An empty token reads as absent, so the caller asks for the first page.
  if (!token || token->empty()) return std::nullopt;
  if (token->size() > kMaxTokenBytes || has_control_character(*token)) throw UserError(kPageTokenInvalid);
  return token;
}

}  // namespace calderix::logs
