#include "aws/http/proxy.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "aws/http/curl_proxy.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

namespace {

std::optional<std::string> first_set(const Environment& env, std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    if (auto value = env.non_empty(name)) return value;
  }
  return std::nullopt;
}

int default_port(std::string_view scheme) { return ascii_lower(scheme) == "http" ? 80 : 443; }

// One NO_PROXY entry: a name (or address) and, when it gives one, a port.
struct NoProxyEntry {
  std::string host;
  int port = 0;
};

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
  if (::inet_pton(AF_INET, host.c_str(), a) == 1 && ::inet_pton(AF_INET, base.c_str(), b) == 1) length = 4;
  else if (::inet_pton(AF_INET6, host.c_str(), a) == 1 && ::inet_pton(AF_INET6, base.c_str(), b) == 1) length = 16;
  if (length == 0 || bits < 0 || bits > length * 8) return false;
  const int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0) return false;
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

template <class F>
void for_each_entry(std::string_view list, F&& f) {
  while (!list.empty()) {
    const auto comma = list.find_first_of(", ");
    std::string_view entry = trim_ascii(list.substr(0, comma));
    if (!entry.empty()) f(entry);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, int port) {
  std::string name = ascii_lower(host);
  if (name.starts_with("[") && name.ends_with("]")) name = name.substr(1, name.size() - 2);
  while (name.ends_with(".")) name.pop_back();
  bool matched = false;
  for_each_entry(no_proxy, [&](std::string_view entry) {
    if (matched) return;
    if (entry == "*") {
      matched = true;
      return;
    }
    const NoProxyEntry e = parse_entry(entry);
    if (e.host.empty() || (e.port != 0 && e.port != port)) return;
    matched = name == e.host || in_range(name, e.host) || (name.size() > e.host.size() && name.ends_with(e.host) &&
                                 name[name.size() - e.host.size() - 1] == '.');
  });
  return matched;
}

ProxyRoute proxy_route(const Environment& env, std::string_view scheme, std::string_view host, int port) {
  ProxyRoute route;
  const bool plain = ascii_lower(scheme) == "http";
  auto url = plain ? first_set(env, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
                   : first_set(env, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  if (!url) return route;
  const std::string no_proxy = first_set(env, {"no_proxy", "NO_PROXY"}).value_or("");
  if (no_proxy_matches(no_proxy, host, port == 0 ? default_port(scheme) : port)) return route;
  route.url = *url;
  return route;
}

std::string proxy_address(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

bool proxy_has_login(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest.find('@') != std::string_view::npos;
}

void use_proxy_route(CURL* easy, const ProxyRoute& route) {
  // Empty strings turn curl's own reading of the environment off: the route has decided.
  curl_easy_setopt(easy, CURLOPT_PROXY, route.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

std::optional<AwsError> proxy_failure(CURL* easy, CURLcode rc, const ProxyRoute& route, bool request_sent,
                                      bool timed_out) {
  if (route.url.empty() || request_sent || rc == CURLE_OK) return std::nullopt;
  long connect_code = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  long proxy_error = CURLPX_OK;
  curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &proxy_error);
  const std::string where = proxy_address(route.url);
  auto failed = [&](AwsErrorKind kind, AwsFault fault, std::string message, std::int64_t figure = 0) {
    return AwsError(kind, std::move(message)).with_fault(fault, figure).with_fault_subject(where);
  };
  if (connect_code == 407) {
    return failed(AwsErrorKind::DispatchFailure, AwsFault::ProxyLogin,
                  fmt::format("io error: the proxy at {} asks for a login (407)", where), proxy_has_login(route.url));
  }
  if (connect_code >= 300) {
    return failed(AwsErrorKind::DispatchFailure, AwsFault::ProxyRefused,
                  fmt::format("io error: the proxy at {} refused the tunnel ({})", where, connect_code), connect_code);
  }
  if (connect_code >= 200) return std::nullopt;  // the tunnel stood: what failed was past it
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY) {
    return failed(AwsErrorKind::DispatchFailure, AwsFault::ProxyUnreachable,
                  fmt::format("io error: could not connect to the proxy at {}", where));
  }
  if (timed_out || rc == CURLE_OPERATION_TIMEDOUT) {
    return failed(AwsErrorKind::TimedOut, AwsFault::ProxySlow,
                  fmt::format("the proxy at {} did not open the connection in time", where));
  }
  if (rc == CURLE_PROXY || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR ||
      proxy_error != CURLPX_OK) {
    return failed(AwsErrorKind::DispatchFailure, AwsFault::ProxyClosed,
                  fmt::format("io error: the proxy at {} closed the connection", where));
  }
  return std::nullopt;
}

}  // namespace calderix::aws
