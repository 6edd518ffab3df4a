/*
 * Decides from the environment whether a request goes through a proxy, puts that choice on a curl
 * handle, and turns a failed transfer into an error naming the proxy. proxy_route picks the URL
 * and holds the target against the no-proxy list; use_proxy_route sets the handle up before the
 * transfer; proxy_failure reads the handle after it. Error texts take the proxy from
 * proxy_address, which drops the login. Refused logins are shared across the process as digests
 * under one mutex: proxy_failure adds them and login_was_refused looks them up.
 */
#include "aws/http/proxy.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "aws/http/curl_proxy.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hash.hpp"
#include "core/text/percent.hpp"

namespace calderix::aws {

namespace {

// The lower-case variable when it is set (set but empty: none, the upper-case one then unread),
// else the upper-case one when it is not empty; Python's rule, which the aws CLI goes by.
std::optional<std::string> variable_pair(const Environment& env, std::string_view lower, std::string_view upper) {
  if (auto value = env.get(lower)) {
    if (value->empty()) return std::nullopt;
    return value;
  }
  return env.non_empty(upper);
}

int default_port(std::string_view scheme) { return ascii_lower(scheme) == "http" ? 80 : 443; }

// One NO_PROXY entry: a name (or address) and, when it gives one, a port.
struct NoProxyEntry {
  std::string host;
  int port = 0;
};

// "*.Corp.example:8443" becomes host "corp.example" and port 8443. "::1" has more than one colon,
// so it stays whole with port 0, which stands for every port.
NoProxyEntry parse_entry(std::string_view entry) {
  NoProxyEntry e;
  std::string_view rest = entry;
  if (rest.starts_with("[")) {  // [::1]:8080
    const auto close = rest.find(']');
    if (close != std::string_view::npos) {
      e.host = std::string(rest.substr(1, close - 1));
      rest.remove_prefix(close + 1);
      if (rest.starts_with(":")) e.port = std::atoi(std::string(rest.substr(1)).c_str());
      return e;
    }
  }
  const auto colon = rest.rfind(':');
  // One colon and digits after it: a port. More colons: an IPv6 address without brackets.
  if (colon != std::string_view::npos && rest.find(':') == colon && colon + 1 < rest.size() &&
      rest.substr(colon + 1).find_first_not_of("0123456789") == std::string_view::npos) {
    e.port = std::atoi(std::string(rest.substr(colon + 1)).c_str());
    rest = rest.substr(0, colon);
  }
  // With the wildcard and leading dots gone, "*.corp.example", ".corp.example" and "corp.example"
  // compare as the same suffix.
  if (rest.starts_with("*.")) rest.remove_prefix(2);
  while (rest.starts_with(".")) rest.remove_prefix(1);
  e.host = ascii_lower(rest);
  return e;
}

// Whether the address host lies in the range entry ("10.0.0.0/8", "fd00::/8").
bool in_range(const std::string& host, const std::string& entry) {
  const auto slash = entry.find('/');
  if (slash == std::string::npos) return false;
  const std::string base = entry.substr(0, slash);
  const int bits = std::atoi(entry.c_str() + slash + 1);
  unsigned char a[16], b[16];
  int length = 0;
  // inet_pton accepts only literal addresses, so a host name never falls in a range. Both sides
  // must be of one family; a mixed pair leaves length at 0 and does not match.
  if (::inet_pton(AF_INET, host.c_str(), a) == 1 && ::inet_pton(AF_INET, base.c_str(), b) == 1) length = 4;
  else if (::inet_pton(AF_INET6, host.c_str(), a) == 1 && ::inet_pton(AF_INET6, base.c_str(), b) == 1) length = 16;
  if (length == 0 || bits < 0 || bits > length * 8) return false;
  const int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0) return false;
  // Also keeps the last line inside the address: for /32 or /128, whole is already the address
  // length and a[whole] would lie past it.
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

template <class F>
void for_each_entry(std::string_view list, F&& f) {
  // Commas and spaces both separate, so "a, b" yields an empty piece between the two, which is
  // skipped.
  while (!list.empty()) {
    const auto comma = list.find_first_of(", ");
    std::string_view entry = trim_ascii(list.substr(0, comma));
    if (!entry.empty()) f(entry);
    // The last entry has been handled. Without this break npos + 1 would wrap to 0, nothing would
    // be removed and the loop would never end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, int port) {
  std::string name = ascii_lower(host);
  // Brings the host to the form parse_entry gives: "[::1]" becomes "::1", and "example.com." loses
  // its final dot.
  if (name.starts_with("[") && name.ends_with("]")) name = name.substr(1, name.size() - 2);
  while (name.ends_with(".")) name.pop_back();
  bool matched = false;
  for_each_entry(no_proxy, [&](std::string_view entry) {
    // for_each_entry has no early stop, so a later entry must not overwrite a match already found.
    if (matched) return;
    if (entry == "*") {
      matched = true;
      return;
    }
    const NoProxyEntry e = parse_entry(entry);
    if (e.host.empty() || (e.port != 0 && e.port != port)) return;
    // A suffix counts only after a dot: "corp.example" matches "api.corp.example" but not
    // "mycorp.example". The size check comes first because the index before the suffix would wrap
    // below zero for a name no longer than the entry.
    matched = name == e.host || in_range(name, e.host) || (name.size() > e.host.size() && name.ends_with(e.host) &&
                                 name[name.size() - e.host.size() - 1] == '.');
  });
  return matched;
}

ProxyRoute proxy_route(const Environment& env, std::string_view scheme, std::string_view host, int port) {
  ProxyRoute route;
  const bool plain = ascii_lower(scheme) == "http";
  auto url = plain ? variable_pair(env, "http_proxy", "HTTP_PROXY") : variable_pair(env, "https_proxy", "HTTPS_PROXY");
  if (!url) return route;
  const std::string no_proxy = variable_pair(env, "no_proxy", "NO_PROXY").value_or("");
  // Port 0 is resolved before the list is asked; otherwise an entry such as "host:443" would miss
  // an https request that leaves its port at the default.
  if (no_proxy_matches(no_proxy, host, port == 0 ? default_port(scheme) : port)) return route;
  route.url = *url;
  return route;
}

std::optional<ProxyUrl> parse_proxy_url(std::string_view url) {
  ProxyUrl out;
  std::string_view rest = trim_ascii(url);
  out.scheme = "http";
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    out.scheme = ascii_lower(rest.substr(0, scheme));
    rest.remove_prefix(scheme + 3);
  }
  // The path goes before the login is looked for, so an @ or a colon in it is not taken for part
  // of the login or port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view login = rest.substr(0, at);
    const auto colon = login.find(':');
    out.has_login = true;
    // Decoded only after the split, so an encoded colon (%3A) stays part of the user name.
    out.user = percent_decode(login.substr(0, colon));
    if (colon != std::string_view::npos) out.password = percent_decode(login.substr(colon + 1));
    rest.remove_prefix(at + 1);
  }
  std::string_view port;
  if (rest.starts_with("[")) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (rest.starts_with(":")) port = rest.substr(1);
    else if (!rest.empty()) return std::nullopt;
  } else {
    const auto colon = rest.rfind(':');
    out.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  out.port = default_port(out.scheme);
  if (!port.empty()) {
    // At most five digits keeps atoi well within int; 0 and 99999 pass here and fail the range
    // check below. An empty port, as in "proxy:", keeps the scheme's default.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    out.port = std::atoi(std::string(port).c_str());
    if (out.port < 1 || out.port > 65535) return std::nullopt;
  }
  return out;
}

std::string proxy_address(std::string_view url) {
  if (auto parsed = parse_proxy_url(url)) {
    const bool v6 = parsed->host.find(':') != std::string::npos;
    return v6 ? fmt::format("[{}]:{}", parsed->host, parsed->port) : fmt::format("{}:{}", parsed->host, parsed->port);
  }
  // Not a URL the transports can use: still never more than what follows the login.
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

// Does not go through parse_proxy_url, so it also answers for a URL that one rejects.
bool proxy_has_login(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest.find('@') != std::string_view::npos;
}

namespace {

std::mutex refused_mu;
// Callers hold refused_mu while they use the set. Entries are never removed, so a refusal lasts as
// long as the process.
std::set<std::string>& refused_logins() {
  static std::set<std::string> digests;
  return digests;
}

}  // namespace

void remember_refused_login(std::string_view url) {
  std::lock_guard lock(refused_mu);
  refused_logins().insert(sha256_hex(url));
}

bool login_was_refused(std::string_view url) {
  if (url.empty()) return false;
  // Hashed before the lock is taken, so the mutex is held for the lookup alone.
  const std::string digest = sha256_hex(url);
  std::lock_guard lock(refused_mu);
  return refused_logins().contains(digest);
}

// ProxySlow alone is of kind TimedOut. A fault not listed is turned into ProxyUnreachable, in the
// error's fault as well as its text. The figure is attached to every error but shown only for
// ProxyRefused.
AwsError proxy_error(AwsFault fault, std::string_view url, std::int64_t figure) {
  const std::string where = proxy_address(url);
  AwsErrorKind kind = AwsErrorKind::DispatchFailure;
  std::string message;
  switch (fault) {
    case AwsFault::ProxyLogin:
      message = fmt::format("io error: the proxy at {} asks for a login (407)", where);
      break;
    case AwsFault::ProxyRefused:
      message = fmt::format("io error: the proxy at {} refused the tunnel ({})", where, figure);
      break;
    case AwsFault::ProxyClosed:
      message = fmt::format("io error: the proxy at {} closed the connection", where);
      break;
    case AwsFault::ProxySlow:
      kind = AwsErrorKind::TimedOut;
      message = fmt::format("the proxy at {} did not open the connection in time", where);
      break;
    default:
      fault = AwsFault::ProxyUnreachable;
      message = fmt::format("io error: could not connect to the proxy at {}", where);
      break;
  }
  return AwsError(kind, std::move(message)).with_fault(fault, figure).with_fault_subject(where);
}

AwsError refused_login_error(std::string_view url) { return proxy_error(AwsFault::ProxyLogin, url, 1); }

AwsError proxy_scheme_error(std::string_view url, std::string_view scheme) {
  const std::string named = fmt::format("{}://{}", scheme, proxy_address(url));
  return AwsError(AwsErrorKind::DispatchFailure, fmt::format("io error: the proxy {} is not reached over plain HTTP", named))
      .with_fault(AwsFault::ProxyScheme, 0)
      .with_fault_subject(named);
}

void use_proxy_route(CURL* easy, const ProxyRoute& route) {
  // Empty strings turn curl's own reading of the environment off: the route has decided.
  curl_easy_setopt(easy, CURLOPT_PROXY, route.url.c_str());
  // curl's own default for a URL without a port is 1080; the CLIs use the scheme's.
  if (!route.url.empty()) {
    // When the URL cannot be parsed, the port is left to curl.
    if (auto parsed = parse_proxy_url(route.url)) curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(parsed->port));
  }
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  // Keeps the proxy's CONNECT answer headers out of the header and write callbacks, where they
  // would mix with those of the real answer.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

namespace {

// Stands in for curl's own socket creation to let the caller see the descriptor. SOCK_CLOEXEC is
// set at creation, so a child process started meanwhile by another thread does not inherit it.
curl_socket_t open_watched_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  if (purpose == CURLSOCKTYPE_IPCXN) *static_cast<curl_socket_t*>(user) = fd;
  return fd;
}

}  // namespace

// curl writes through the pointer during the transfer, so what it points to must live that long. A
// reused connection opens no socket and leaves the value untouched.
void watch_proxy_socket(CURL* easy, curl_socket_t* socket) {
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_watched_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, socket);
}

bool proxy_socket_reached(curl_socket_t socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // getpeername succeeds only on a connected socket, which tells a proxy that accepted TCP from
  // one still being dialled.
  return socket != CURL_SOCKET_BAD && ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Names the proxy as the cause, or returns none when the failure is not its doing. The checks run
// from the surest evidence, the proxy's own CONNECT status, to curl's result code, and their order
// matters.
std::optional<AwsError> proxy_failure(CURL* easy, CURLcode rc, const ProxyRoute& route, bool request_sent,
                                      bool timed_out) {
  if (route.url.empty() || request_sent || rc == CURLE_OK) return std::nullopt;
  // Stays 0 when the proxy never answered a CONNECT, or none was sent; the result codes further
  // down then decide.
  long connect_code = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  long px_error = CURLPX_OK;
  curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &px_error);
  // Must come before the check for 300 and above, which would report 407 as a refused tunnel. Only
  // a URL that carries a login is remembered; without one there is nothing that was refused.
  if (connect_code == 407) {
    const bool login = proxy_has_login(route.url);
    if (login) remember_refused_login(route.url);
    return proxy_error(AwsFault::ProxyLogin, route.url, login ? 1 : 0);
  }
  if (connect_code >= 300) return proxy_error(AwsFault::ProxyRefused, route.url, connect_code);
  if (connect_code >= 200) return std::nullopt;  // the tunnel stood: what failed was past it
  // Tested before the time-out, so a failed connect is reported as unreachable even when timed_out
  // is set.
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY) return proxy_error(AwsFault::ProxyUnreachable, route.url);
  if (timed_out || rc == CURLE_OPERATION_TIMEDOUT) return proxy_error(AwsFault::ProxySlow, route.url);
  // No tunnel was confirmed by now, so a broken send or receive is put down to the proxy hanging
  // up.
  if (rc == CURLE_PROXY || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR ||
      px_error != CURLPX_OK) {
    return proxy_error(AwsFault::ProxyClosed, route.url);
  }
  return std::nullopt;
}

}  // namespace calderix::aws
