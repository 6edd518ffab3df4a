/*
 * Decides from a URL's scheme and host whether the web view may go there, and refuses text that
 * does not parse as an absolute URI.
 */
#include "shell/navigation_lock.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <string>

namespace calderix {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

bool is_allowed_navigation(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  const std::string scheme = lower(parsed->scheme());
  if (scheme == "blob") return true;
  if (scheme == "about") {
    const std::string path = parsed->path();
    return !parsed->has_authority() && (path == "blank" || path == "srcdoc");
  }
  if (scheme == kPageScheme) return parsed->has_authority() && parsed->encoded_host() == kPageHost;
  if (scheme == "http" || scheme == "https") {
    if (!parsed->has_authority()) return false;
    // The whole host is compared, so a longer name that merely starts or ends with it is refused.
    return lower(parsed->encoded_host()) == fmt::format("{}.localhost", kPageScheme);
  }
  return false;
}

bool block_navigation(std::string_view url, const SecurityLog& log) {
  if (is_allowed_navigation(url)) return true;
  // The log may be empty; the refusal stands either way.
  if (log) log("security", "Blocked webview navigation outside the app");
  return false;
}

}  // namespace calderix
