/*
 * Opens a CONNECT tunnel by hand on a plain TCP socket. connect_through_proxy parses the route and
 * turns down what it should not try, then runs reach and ask, each under its own time limit, and
 * answer_status turns the returned head into a number. The helpers report failure as false, an
 * empty string or 0, and connect_through_proxy maps these to an AwsError. On success the socket
 * stands at the first byte after the proxy's head.
 */
#include "aws/http/proxy_tunnel.hpp"

#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>

#include "core/text/base64.hpp"
#include "core/with_timeout.hpp"

namespace calderix::aws {

namespace {

using tcp = asio::ip::tcp;

constexpr std::size_t kMaxAnswerHead = 16 * 1024;

// The status of a proxy's answer head ("HTTP/1.1 200 Connection established"); 0 when it is none.
int answer_status(std::string_view head) {
  if (!head.starts_with("HTTP/1.")) return 0;
  const auto space = head.find(' ');
  // Three characters must follow the first space: "HTTP/1.1 200" has its space at 8 and a size of
  // 12, which just fits, while "HTTP/1.1 20" gives 0.
  if (space == std::string_view::npos || space + 4 > head.size()) return 0;
  const std::string_view digits = head.substr(space + 1, 3);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

Task<bool> reach(tcp::socket& socket, const ProxyUrl& proxy) {
  boost::system::error_code ec;
  tcp::resolver resolver(socket.get_executor());
  const auto endpoints = co_await resolver.async_resolve(proxy.host, std::to_string(proxy.port),
                                                         asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  co_await asio::async_connect(socket, endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  socket.set_option(tcp::no_delay(true), ec);
  co_return true;
}

// Sends CONNECT and reads the answer's head, no byte past it (the bytes after it are the host's):
// the head, or empty when the proxy closed or sent no HTTP head within the bound.
Task<std::string> ask(tcp::socket& socket, std::string request) {
  boost::system::error_code ec;
  co_await asio::async_write(socket, asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::string();
  std::string head;
  char peeked[4096];
  while (head.size() < kMaxAnswerHead) {
    // Peeking leaves the bytes in the socket, so the end of the head is found before anything is
    // consumed; a plain read could swallow the start of the host's own bytes.
    const std::size_t n = co_await socket.async_receive(asio::buffer(peeked), tcp::socket::message_peek,
                                                        asio::redirect_error(asio::use_awaitable, ec));
    if (ec || n == 0) co_return std::string();
    // Where the head ends, looking back over what was read before in case its end straddles the two.
    const std::size_t back = std::min<std::size_t>(head.size(), 3);
    const std::string window = head.substr(head.size() - back) + std::string(peeked, n);
    const auto end = window.find("\r\n\r\n");
    // The window begins with back bytes that were consumed earlier, so they are taken off. With a
    // head so far ending in "K\r\n" and "\r\nXY" peeked, back is 3, end is 1 and take is 2: XY
    // stays in the socket.
    const std::size_t take = end == std::string::npos ? n : end + 4 - back;
    const std::size_t at = head.size();
    head.resize(at + take);
    co_await asio::async_read(socket, asio::buffer(head.data() + at, take), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::string();
    if (end != std::string::npos) co_return head;
  }
  co_return std::string();
}

}  // namespace

Task<std::optional<AwsError>> connect_through_proxy(tcp::socket& socket, const ProxyRoute& route, std::string host,
                                                    std::string port, ProxyLimits limits) {
  const std::optional<ProxyUrl> proxy = parse_proxy_url(route.url);
  if (!proxy) co_return proxy_error(AwsFault::ProxyUnreachable, route.url);
  if (proxy->scheme != "http") co_return proxy_scheme_error(route.url, proxy->scheme);
  if (proxy->has_login && login_was_refused(route.url)) co_return refused_login_error(route.url);

  const std::optional<bool> reached = co_await with_timeout(reach(socket, *proxy), limits.reach);
  if (!reached || !*reached) co_return proxy_error(AwsFault::ProxyUnreachable, route.url);

  // An IPv6 address has colons of its own, so brackets set the port apart: "::1" and "443" give
  // "[::1]:443".
  const std::string authority = host.find(':') != std::string::npos ? fmt::format("[{}]:{}", host, port)
                                                                      : fmt::format("{}:{}", host, port);
  std::string request = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
  if (proxy->has_login) {
    request += "Proxy-Authorization: Basic " + encode_base64(proxy->user + ":" + proxy->password) + "\r\n";
  }
  request += "User-Agent: calderix\r\n\r\n";
  const std::optional<std::string> head = co_await with_timeout(ask(socket, std::move(request)), limits.answer);
  // No value means the time ran out; an empty head means ask gave up, which gives status 0 and
  // ends as ProxyClosed below.
  if (!head) co_return proxy_error(AwsFault::ProxySlow, route.url);
  const int status = answer_status(*head);
  if (status >= 200 && status < 300) co_return std::nullopt;
  if (status == 407) {
    if (proxy->has_login) remember_refused_login(route.url);
    // The figure 1 says a login was sent, which makes is_retryable_error refuse another attempt;
    // with 0 that check does not apply.
    co_return proxy_error(AwsFault::ProxyLogin, route.url, proxy->has_login ? 1 : 0);
  }
  if (status >= 300) co_return proxy_error(AwsFault::ProxyRefused, route.url, status);
  co_return proxy_error(AwsFault::ProxyClosed, route.url);
}

}  // namespace calderix::aws
