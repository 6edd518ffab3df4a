// How the transports put a request through its proxy and read curl's account of a proxy's
// refusal. Only the CONNECT exchange's outcome is taken from the proxy; its head is never handed
// to the header callbacks, so the only head read as AWS's answer is AWS's own.
#pragma once

#include <curl/curl.h>

#include <optional>

#include "aws/aws_error.hpp"
#include "aws/http/proxy.hpp"

namespace calderix::aws {

// Sets the handle's proxy (none when route.url is empty) and keeps the proxy's CONNECT answer
// out of the header callback. The route must outlive the transfer.
void use_proxy_route(CURL* easy, const ProxyRoute& route);

// The failure of a transfer that never got past the proxy: the proxy could not be reached,
// asked for a login, refused the tunnel, closed it, or was too slow to open it. None when no
// proxy was used or the request went out (the tunnel stood; what failed then is AWS's side).
std::optional<AwsError> proxy_failure(CURL* easy, CURLcode rc, const ProxyRoute& route, bool request_sent,
                                      bool timed_out);

// Through a proxy curl counts a connection as made only once the tunnel stands, so reaching the
// proxy's socket is told by the socket itself: watch_proxy_socket keeps in *socket the
// connection socket curl opens for the handle (*socket must outlive the transfer), and
// proxy_socket_reached says whether TCP to the proxy is up on it.
void watch_proxy_socket(CURL* easy, curl_socket_t* socket);
bool proxy_socket_reached(curl_socket_t socket);

}  // namespace calderix::aws
