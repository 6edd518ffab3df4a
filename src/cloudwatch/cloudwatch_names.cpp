/*
 * Checks names character by character and cuts texts at character boundaries. Lengths in the
 * checks are bytes, so a 255-byte limit admits at most 127 two-byte letters, while leading_chars
 * counts whole characters.
 */
#include "cloudwatch/cloudwatch_names.hpp"

#include "core/text/utf8.hpp"

namespace calderix::cloudwatch {

namespace {
// Plain ranges keep the answer independent of the locale and defined for negative char values,
// which std::isalnum does not promise.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool is_plain_text(std::string_view text, std::size_t max_bytes) {
  if (text.empty() || text.size() > max_bytes) return false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, i, &cp);
    if (n != 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) return false;
    // A byte that does not decode advances by one; a step of zero would loop forever.
    i += n == 0 ? 1 : n;
  }
  return true;
}

std::string leading_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < max_chars; ++n) {
    // Advances by whole sequences, so "éa" cut to one character keeps both bytes of "é".
    const std::size_t len = utf8_sequence(text, i);
    i += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, i));
}

bool is_metric_query_id(std::string_view id) {
  if (id.empty() || id.size() > 255 || !(id[0] >= 'a' && id[0] <= 'z')) return false;
  for (char c : id) {
    if (!ascii_alnum(c) && c != '_') return false;
  }
  return true;
}

bool is_metric_stat(std::string_view stat) {
  if (stat.empty() || stat.size() > 32) return false;
  for (char c : stat) {
    if (!ascii_alnum(c) && c != '%' && c != '(' && c != ')' && c != '.' && c != ':') return false;
  }
  return true;
}

bool is_dashboard_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name) {
    if (!ascii_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace calderix::cloudwatch
