// The data channel over a WebSocket on TLS: TCP with no-delay, TLS with the server name sent
// and checked, the HTTP upgrade with extra headers, all within one time limit; then frames of
// our own on the TLS stream (websocket_frames.hpp), the largest accepted message capped.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aws/aws_error.hpp"
#include "ssm/data_channel.hpp"

namespace calderix::ssm {

struct WebSocketTarget {
  std::string host;
  std::string port;    // "443" by default
  std::string authority;  // the Host header: host, with ":port" when not 443
  std::string target;  // path and query as in the URL
  std::vector<std::pair<std::string, std::string>> headers;
  // The proxy the channel goes through, as for the AWS requests (aws/http/proxy.hpp); empty:
  // straight to host. Through one, TCP to the proxy gets proxy_reach, and the CONNECT answer, TLS
  // and the upgrade the connect limit.
  std::string proxy;
  std::chrono::milliseconds proxy_reach{3100};
  // When set, binary frames are checked with it beside both the reading and the session's
  // strand, before they are handed over (DataChannel::checks_binaries). Called on any thread.
  std::function<bool(std::string_view)> check_binary;
};

// The open channel, or none when TCP, TLS or the upgrade failed or the limit passed;
// certificate_refused (when given) tells whether TLS failed on the server's certificate, and
// proxy_failure (when given) gets the proxy's failure when the proxy stood in the way.
Task<std::unique_ptr<DataChannel>> connect_websocket(WebSocketTarget target,
                                                     std::shared_ptr<boost::asio::ssl::context> tls,
                                                     std::chrono::milliseconds limit, std::size_t max_message,
                                                     bool* certificate_refused = nullptr,
                                                     std::optional<aws::AwsError>* proxy_failure = nullptr);

}  // namespace calderix::ssm
