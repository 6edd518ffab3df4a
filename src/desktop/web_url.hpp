// A URL as a browser reads it: the parts of an absolute URL after the WHATWG URL rules
// (scheme lowered, white space trimmed, reserved bytes percent-encoded, dot segments
// resolved) and the text those parts serialise back to. Only what links opened from other
// programs need: non-special schemes in full; special ones (http, file, ...) are recognised
// but not normalised.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::desktop {

struct WebUrl {
  std::string scheme;                   // lower case, without ':'
  bool special = false;                 // http, https, ws, wss, ftp or file
  std::string username;                 // percent-encoded as serialised
  std::optional<std::string> password;  // none when absent
  std::optional<std::string> host;      // none when the URL has no authority
  std::optional<std::string> port;      // decimal digits; none when absent or empty
  std::string path;                     // "/a/b", an opaque path, or ""
  std::optional<std::string> query;     // without '?'; "" for a bare '?'
  std::optional<std::string> fragment;  // without '#'; "" for a bare '#'

  // The URL written out again, as the standard's serialiser does.
  std::string serialize() const;
};

// Parses an absolute URL; none when the text is not one.
std::optional<WebUrl> parse_web_url(std::string_view text);

}  // namespace calderix::desktop
