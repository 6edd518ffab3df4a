#include "shell/navigation_lock.hpp"

#include <boost/url/parse.hpp>
#include <string>

#include "core/text/ascii.hpp"

namespace calderix {

bool is_allowed_navigation(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  const std::string scheme = ascii_lower(parsed->scheme());
  if (scheme == "blob") return true;
  if (scheme == "about") {
    const std::string path = parsed->path();
    return !parsed->has_authority() && (path == "blank" || path == "srcdoc");
  }
  if (scheme == kPageScheme) return parsed->has_authority() && parsed->encoded_host() == kPageHost;
  if (scheme == "http" || scheme == "https") {
    if (!parsed->has_authority()) return false;
    constexpr std::string_view kSuffix = ".localhost";
    const std::string host = ascii_lower(parsed->encoded_host());
    return host.size() == kPageScheme.size() + kSuffix.size() && host.starts_with(kPageScheme) &&
           host.ends_with(kSuffix);
  }
  return false;
}

bool block_navigation(std::string_view url, const SecurityLog& log) {
  if (is_allowed_navigation(url)) return true;
  if (log) log("security", "Blocked webview navigation outside the app");
  return false;
}

}  // namespace calderix
