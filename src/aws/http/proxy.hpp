// The proxy a request goes through, chosen from the environment the way the aws CLI chooses it:
// https_proxy / HTTPS_PROXY for https (http_proxy / HTTP_PROXY for http), then all_proxy /
// ALL_PROXY, the lower-case name first; none for a host NO_PROXY names. A NO_PROXY entry may carry
// a port ("localhost:21443"), and then matches that port only; "*" matches every host; a name
// matches itself and the names under it (".corp.example" and "corp.example" alike); an address
// range ("10.0.0.0/8") matches the addresses in it.
//
// What is shown of a proxy anywhere (sentences, logs) is its host and port: never the user name
// or password its URL may carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/config/environment.hpp"

namespace calderix::aws {

struct ProxyRoute {
  std::string url;  // the proxy's URL as given, login included; empty: straight to the host
};

// The route of a request to scheme://host:port (port 0: the scheme's default).
ProxyRoute proxy_route(const Environment& env, std::string_view scheme, std::string_view host, int port);

// Whether a NO_PROXY list names host:port.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host, int port);

// "host:port" of a proxy URL ("host" when it names no port), without scheme, login or path.
std::string proxy_address(std::string_view url);

// Whether the proxy URL carries a user name (and so, perhaps, a password).
bool proxy_has_login(std::string_view url);

}  // namespace calderix::aws
