/*
 * Splits an address into its parts and writes them back as text, percent-encoding each part with
 * its own character set. parse_web_url cleans the input, reads the scheme, and then cuts the rest
 * from the outside in: fragment, query, authority, path. Addresses with a special scheme leave
 * early with everything after the colon held in path, and serialize has a matching shortcut for
 * them. A malformed scheme, host or port gives no result instead of a partial one.
 */
#include "desktop/web_url.hpp"

#include <vector>

#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/percent.hpp"

namespace calderix::desktop {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The percent-encode sets of the standard, as predicates over one byte.
bool c0_control_set(unsigned char b) { return b < 0x20 || b >= 0x7F; }
bool fragment_set(unsigned char b) {
  return c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
// Not built on fragment_set: a query encodes '#' but leaves '`' alone, while a fragment does the
// reverse.
bool query_set(unsigned char b) {
  return c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
bool path_set(unsigned char b) { return query_set(b) || b == '?' || b == '`' || b == '{' || b == '}'; }
// The range from '[' to '^' covers '[', '\', ']' and '^'.
bool userinfo_set(unsigned char b) {
  return path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
         b == '|';
}

// '%' is in none of the sets, so existing escapes pass through and are not encoded twice: "a b%20"
// becomes "a%20b%20". Bytes from 0x7F up are in every set, so UTF-8 text is escaped byte by byte.
template <class Set>
std::string encode(std::string_view in, Set in_set) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    auto b = static_cast<unsigned char>(c);
    if (in_set(b)) {
      append_percent_byte(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
std::string clean_input(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
// A dot may be written as "%2e" in either case, so an escaped ".." climbs a level just like a
// plain one.
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  auto l = ascii_lower(s);
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Path after the authority (or after "scheme:/"): segments encoded, "." and ".." resolved.
std::string parse_path(std::string_view raw) {
  std::vector<std::string> segments;
  // raw starts with '/' or is empty.
  if (raw.empty()) return "";
  std::string_view rest = raw.substr(1);
  while (true) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    // For "/a/b/../c/." the segments grow to a, b, drop b, add c, and end with an empty one,
    // giving "/a/c/". A ".." at the root has nothing to drop and is ignored.
    if (is_double_dot(seg)) {
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end names a folder; the empty segment keeps its trailing slash.
      if (last) segments.emplace_back();
    } else if (is_single_dot(seg)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encode(seg, path_set));
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string out;
  for (auto& s : segments) {
    out += '/';
    out += s;
  }
  return out;
}

// An opaque host of a non-special URL; none when it holds a forbidden code point.
std::optional<std::string> parse_opaque_host(std::string_view in) {
  if (!in.empty() && in.front() == '[') {
    // At least one character is needed between the brackets, so "[]" is refused.
    if (in.size() < 3 || in.back() != ']') return std::nullopt;
    for (char c : in.substr(1, in.size() - 2))
      if (hex_value(c) < 0 && c != ':' && c != '.') return std::nullopt;
    return ascii_lower(in);
  }
  // The explicit length keeps the leading NUL in the set; a view built from the literal alone
  // would end there and be empty.
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 18};
  for (char c : in)
    if (kForbidden.find(c) != std::string_view::npos) return std::nullopt;
  return encode(in, c0_control_set);
}

}  // namespace

std::optional<WebUrl> parse_web_url(std::string_view text) {
  std::string input = clean_input(text);
  std::string_view s = input;
  if (s.empty() || !is_alpha(s.front())) return std::nullopt;
  std::size_t colon = 0;
  while (colon < s.size() &&
         (is_alpha(s[colon]) || is_digit(s[colon]) || s[colon] == '+' || s[colon] == '-' || s[colon] == '.'))
    ++colon;
  // Text without a scheme, such as a relative path, is refused here.
  if (colon >= s.size() || s[colon] != ':') return std::nullopt;

  WebUrl url;
  url.scheme = ascii_lower(s.substr(0, colon));
  std::string_view rest = s.substr(colon + 1);
  if (is_special(url.scheme)) {
    // Kept as given: nothing here reads the parts of a web or file address.
    url.special = true;
    url.path.assign(rest);
    return url;
  }

  // Fragment and query split off first: they end every other part.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = encode(rest.substr(hash + 1), fragment_set);
    rest = rest.substr(0, hash);
  }
  // With the fragment already gone, a '?' behind '#' cannot start a query: "x:a#b?c" has the
  // fragment "b?c" and no query. A bare '?' gives an empty query, which serialize still writes,
  // unlike an absent one.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = encode(rest.substr(q + 1), query_set);
    rest = rest.substr(0, q);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // The last '@' ends the user information, so earlier ones belong to it and are encoded:
    // "u@v@h" gives the username "u%40v" and the host "h". Within it the first ':' starts the
    // password.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto sep = userinfo.find(':');
      url.username = encode(userinfo.substr(0, sep), userinfo_set);
      if (sep != std::string_view::npos) {
        url.password = encode(userinfo.substr(sep + 1), userinfo_set);
        if (url.password->empty()) url.password.reset();
      }
      if (authority.empty()) return std::nullopt;
    }
    // The port follows the last ':' outside an IPv6 literal.
    std::string_view host = authority;
    auto bracket = authority.rfind(']');
    auto port_colon = authority.rfind(':');
    // In "[::1]:80" the last ':' lies behind the bracket and starts the port; in "[::1]" it lies
    // inside and belongs to the host.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
      host = authority.substr(0, port_colon);
      std::string_view port = authority.substr(port_colon + 1);
      for (char c : port)
        if (!is_digit(c)) return std::nullopt;
      // A ':' with nothing after it is accepted and leaves the port unset.
      if (!port.empty()) {
        while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
        // Leading zeros are gone by now, so "00080" passes as 80. The length test comes first and
        // keeps stoul within range however many digits were given.
        if (port.size() > 5 || std::stoul(std::string(port)) > 65535) return std::nullopt;
        url.port = std::string(port);
      }
      if (host.empty()) return std::nullopt;
    }
    auto parsed = parse_opaque_host(host);
    if (!parsed) return std::nullopt;
    url.host = std::move(*parsed);
    url.path = parse_path(rest);
  } else if (rest.starts_with("/")) {
    url.path = parse_path(rest);
  } else {
    url.path = encode(rest, c0_control_set);  // an opaque path such as "mailto:x"
  }
  return url;
}

std::string WebUrl::serialize() const {
  std::string out = scheme + ":";
  if (special) return out + path;
  if (host) {
    out += "//";
    if (!username.empty() || password) {
      out += username;
      if (password) out += ":" + *password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + *port;
  } else if (path.starts_with("//")) {
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace calderix::desktop
