/*
 * Opens a TCP connection to loopback, or wraps a descriptor that is already connected, and returns
 * either as the same generic stream socket on the loop that connection_loop gives for the
 * executor.
 */
#include "postgres/wire_stream.hpp"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>

#include "core/with_timeout.hpp"
#include "postgres/wire_errors.hpp"

namespace calderix::postgres {

Task<PlainSocket> connect_loopback(asio::any_io_executor executor, std::uint16_t port,
                                   std::chrono::steady_clock::duration limit) {
  using tcp = asio::ip::tcp;
  auto loop = connection_loop(executor);
  tcp::socket socket(loop);
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  // The error code comes back as a value, so an empty outcome below can only mean the limit
  // passed.
  auto connect = [&]() -> Task<boost::system::error_code> {
    boost::system::error_code ec;
    co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
  };
  auto outcome = co_await with_timeout(connect(), limit);
  if (!outcome) throw WireError(WireError::Kind::Io, "timed out connecting to 127.0.0.1:" + std::to_string(port));
  if (*outcome) throw WireError(WireError::Kind::Io, "could not connect to 127.0.0.1:" + std::to_string(port) + ": " +
                                                         outcome->message());
  // A refusal is ignored because the connection still works without the option.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  asio::generic::stream_protocol protocol(AF_INET, IPPROTO_TCP);
  // release() gives up the descriptor without closing it, so the generic socket becomes its one
  // owner.
  co_return PlainSocket(loop, protocol, socket.release());
}

PlainSocket adopt_stream(asio::any_io_executor executor, int fd) {
  int family = AF_UNIX;
  int protocol = 0;
  socklen_t size = sizeof family;
  getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &size);
  // getsockopt writes the length back, so it is set again before the second call.
  size = sizeof protocol;
  getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size);
  return PlainSocket(connection_loop(executor), asio::generic::stream_protocol(family, protocol), fd);
}

}  // namespace calderix::postgres
