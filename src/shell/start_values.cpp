/*
 * Carries the desktop's time locale into the page's HTML. The environment's locale name is chosen
 * by time_locale_tag, reduced to a language tag by locale_tag, and written into the head by
 * with_start_values. Names that cannot be converted become an empty tag, not an error.
 */
#include "shell/start_values.hpp"

#include <cstdlib>

namespace calderix {

namespace {

// True for an empty text, so callers check the length as well.
bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Unset and empty variables look the same to the caller. The view points into the environment's
// own storage, so it has to be used before the environment changes.
std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

std::string locale_tag(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  if (auto at = name.find('@'); at != std::string_view::npos) name = name.substr(0, at);
  if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string_view language = name;
  std::string_view region;
  // Either separator is taken, so "pt_br" and "pt-br" both give "pt-BR". Everything after the
  // first one is the region, which makes "zh-Hant-TW" fail the checks below and give an empty tag.
  if (auto sep = name.find_first_of("_-"); sep != std::string_view::npos) {
    language = name.substr(0, sep);
    region = name.substr(sep + 1);
  }
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_alpha)) return {};
  std::string tag;  // "C" and "POSIX" are too short or too long for a language
  for (char c : language) tag += lower(c);
  if (region.empty()) return tag;
  const bool letters = region.size() == 2 && all_of(region, is_alpha);
  // Three digits are a numeric area code, as in "es_419", which becomes "es-419".
  const bool digits = region.size() == 3 && all_of(region, is_digit);
  if (!letters && !digits) return {};
  tag += '-';
  for (char c : region) tag += upper(c);
  return tag;
}

std::string time_locale_tag(std::string_view lc_all, std::string_view lc_time, std::string_view lang) {
  // The first name that is not empty settles it, even if it converts to nothing: LC_ALL "C" with
  // LANG "de_DE.UTF-8" gives an empty tag, not "de-DE".
  for (std::string_view name : {lc_all, lc_time, lang})
    if (!name.empty()) return locale_tag(name);
  return {};
}

std::string desktop_time_locale() { return time_locale_tag(env("LC_ALL"), env("LC_TIME"), env("LANG")); }

std::string with_start_values(std::string html, std::string_view locale) {
  constexpr std::string_view head = "<head>";
  // Matches the exact text "<head>" only; a head tag with attributes or capitals leaves the
  // document as it was.
  const auto at = html.find(head);
  if (at == std::string::npos) return html;
  // The tag holds letters, digits and dashes only (see locale_tag), so it needs no escaping.
  std::string meta = "<meta name=\"calderix-locale\" content=\"";
  for (char c : locale)
    if (is_alpha(c) || is_digit(c) || c == '-') meta += c;
  meta += "\" />";
  // Directly after the tag, so the element comes before any script in the head.
  html.insert(at + head.size(), meta);
  return html;
}

}  // namespace calderix
