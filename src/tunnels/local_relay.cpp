#include "tunnels/local_relay.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/write.hpp>
#include <array>

#include "ssm/stream_memory.hpp"

namespace calderix::tunnels {

namespace {

using asio::ip::tcp;
using boost::system::error_code;
using SessionSide = asio::local::stream_protocol::socket;

constexpr std::size_t kRelayBuffer = 65536;

// Copies one direction until its end (then ends writing on the other side, or resets it when
// cut says the end was not the destination's) or an error.
template <class From, class To>
Task<void> relay(From& from, To& to, ssm::CutFlag cut) {
  std::array<char, kRelayBuffer> buffer;
  for (;;) {
    error_code ec;
    const std::size_t n = co_await from.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof) {
      error_code ignored;
      if (cut && cut->load()) {
        to.set_option(asio::socket_base::linger(true, 0), ignored);
        to.close(ignored);
        throw boost::system::system_error(asio::error::connection_reset);
      }
      to.shutdown(asio::socket_base::shutdown_send, ignored);
      co_return;
    }
    if (ec) throw boost::system::system_error(ec);
    co_await asio::async_write(to, asio::buffer(buffer.data(), n), asio::use_awaitable);
  }
}

}  // namespace

Task<void> relay_local_connection(tcp::socket connection, ssm::LocalStream stream) {
  const ssm::MemoryHold memory;  // the copies' buffers are gone by the time it is let go
  error_code ec;
  connection.set_option(tcp::no_delay(true), ec);
  SessionSide session_side(connection.get_executor());
  const ssm::CutFlag cut = stream.cut_flag();
  session_side.assign(asio::local::stream_protocol(), stream.release(), ec);
  if (ec) co_return;
  using namespace asio::experimental::awaitable_operators;
  try {
    co_await (relay(connection, session_side, nullptr) && relay(session_side, connection, cut));
  } catch (const std::exception&) {
    // An error in either direction ends the relay; both ends close below. A client that reset
    // its connection is passed on as a reset too.
    if (cut && cut->load() && connection.is_open()) {
      connection.set_option(asio::socket_base::linger(true, 0), ec);
    }
  }
}

}  // namespace calderix::tunnels
