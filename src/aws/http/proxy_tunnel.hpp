// A TCP connection through an HTTP proxy's CONNECT tunnel, for the transports that do not go
// through curl (the Session Manager data channel's WebSocket). The proxy is the one proxy.hpp
// chose and parsed for the HTTP client; the tunnel's failures are the proxy's, told with the same
// faults and subject as the HTTP client tells them (AwsFault::Proxy*, the proxy's host and port),
// so the shared sentences name them alike.
//
//   tcp::socket socket(executor);
//   if (auto failed = co_await connect_through_proxy(socket, route, "ssmmessages...", "443", limits)) ...
//   // the socket now carries bytes to the host: TLS on it as without a proxy
//
// Reaching the proxy's own socket gets a short limit (a dead proxy is told at once); its answer
// to CONNECT a long one (a directory login check, an inspecting proxy minting a certificate).
// The login goes out as Proxy-Authorization Basic, percent-decoded from the URL, and is never
// logged; a 407 to it is remembered (proxy.hpp), and a URL whose login was refused is not sent
// again. Included only by the files that use it (it brings Asio's socket).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "aws/aws_error.hpp"
#include "aws/http/proxy.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

struct ProxyLimits {
  std::chrono::milliseconds reach{3100};    // resolving the proxy and TCP to its socket
  std::chrono::milliseconds answer{30000};  // its answer to CONNECT
};

// Connects socket (not open yet) to host:port through the route's proxy. None: the tunnel
// stands. Else the proxy's failure: unreachable (or not reached in time), a 407, a refusal with
// its status, a close or an answer that is no HTTP, too slow to answer.
Task<std::optional<AwsError>> connect_through_proxy(asio::ip::tcp::socket& socket, const ProxyRoute& route,
                                                    std::string host, std::string port, ProxyLimits limits);

}  // namespace calderix::aws
