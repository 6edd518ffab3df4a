// The proxy a request goes through, chosen from the environment the way the aws CLI (botocore on
// Python's proxy rules) chooses it: https_proxy / HTTPS_PROXY for https (http_proxy / HTTP_PROXY
// for http), the lower-case name first, and a lower-case name that is set but empty turns the
// upper-case one off; ALL_PROXY is not read (the CLIs do not use it). None for a host NO_PROXY
// (no_proxy, by the same rule) names. A NO_PROXY entry may carry a port ("localhost:21443"), and
// then matches that port only; "*" matches every host; a name matches itself and the names under
// it (".corp.example" and "corp.example" alike); an address range ("10.0.0.0/8") matches the
// addresses in it. A proxy URL without a port means the scheme's default (80 for http, 443 for
// https), as in the CLIs; one without a scheme is http.
//
// Every transport reads the URL here (the HTTP client hands curl the port it means; the data
// channel's CONNECT helper takes host, port and login from parse_proxy_url).
//
// What is shown of a proxy anywhere (sentences, logs) is its host and port: never the user name
// or password its URL may carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/config/environment.hpp"

namespace calderix::aws {

struct ProxyRoute {
  std::string url;  // the proxy's URL as given, login included; empty: straight to the host
};

// The route of a request to scheme://host:port (port 0: the scheme's default).
ProxyRoute proxy_route(const Environment& env, std::string_view scheme, std::string_view host, int port);

// Whether a NO_PROXY list names host:port.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host, int port);

// A proxy URL taken apart.
struct ProxyUrl {
  std::string scheme;  // "http" or "https", lower-case ("http" when the URL names none)
  std::string host;    // a name or address; an IPv6 address without its brackets
  int port = 0;        // the URL's, else the scheme's default
  bool has_login = false;
  std::string user, password;  // percent-decoded
};

// The URL's parts; none when it names no host or a port that is no number from 1 to 65535.
std::optional<ProxyUrl> parse_proxy_url(std::string_view url);

// "host:port" of a proxy URL (the scheme's default port when it names none; "[v6]:port"), without
// scheme, login or path.
std::string proxy_address(std::string_view url);

// Whether the proxy URL carries a user name (and so, perhaps, a password).
bool proxy_has_login(std::string_view url);

// The failure of a request that never got past the proxy at url, for every transport alike:
// ProxyUnreachable, ProxyLogin (figure 1: the URL's login was refused), ProxyRefused (figure: the
// proxy's status), ProxyClosed, ProxySlow (a time-out). The subject is the proxy's host and port.
AwsError proxy_error(AwsFault fault, std::string_view url, std::int64_t figure = 0);

// A 407 to a login is final: once a proxy URL's login was refused, every request through that
// same URL is refused at once with the same sentence, without asking the proxy again (a directory
// behind it may lock the account after a few failures). A changed URL (another password) is asked
// afresh. Only a digest of the URL is kept.
void remember_refused_login(std::string_view url);
bool login_was_refused(std::string_view url);
// The failure a request through url gets at once after its login was refused (AwsFault::ProxyLogin).
AwsError refused_login_error(std::string_view url);
// The error of a proxy URL whose scheme (https, socks5, ...) the connection cannot speak to it
// (ProxyScheme; its subject names the scheme, host and port, never the login).
AwsError proxy_scheme_error(std::string_view url, std::string_view scheme);

}  // namespace calderix::aws
