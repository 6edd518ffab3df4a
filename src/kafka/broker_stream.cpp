/*
 * Gives the round-trip code one interface for exact reads and writes, over either a bare
 * descriptor or TLS. Both stream classes forward to the same two templates, which turn any socket
 * error into the connection-lost error. A TLS stream is handed out only after its handshake and
 * certificate check succeed, so callers never see a half-open one.
 */
#include "kafka/broker_stream.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "kafka/kafka_error.hpp"
#include "kafka/kafka_texts.hpp"

namespace calderix::kafka {

namespace {

namespace ssl = asio::ssl;
using Descriptor = asio::posix::stream_descriptor;

// Completes when all bytes are written or an error occurs. The view is not copied, so the caller
// must keep the bytes and the stream alive until the task ends.
template <class S>
Task<void> write_to(S& stream, std::string_view bytes) {
  boost::system::error_code ec;
  std::size_t n = co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()),
                                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec || n != bytes.size()) throw kafka_connection_error(texts::kConnectionLost);
}

template <class S>
Task<void> read_from(S& stream, char* into, std::size_t size) {
  boost::system::error_code ec;
  // async_read goes on until size bytes have arrived. A peer that closes midway yields an error
  // code, so a short read is reported as a lost connection and never as partial data.
  std::size_t n = co_await asio::async_read(stream, asio::buffer(into, size), asio::redirect_error(asio::use_awaitable, ec));
  if (ec || n != size) throw kafka_connection_error(texts::kConnectionLost);
}

class PlainStream final : public BrokerStream {
 public:
  explicit PlainStream(Descriptor socket) : socket_(std::move(socket)) {}
  Task<void> write_all(std::string_view bytes) override { return write_to(socket_, bytes); }
  Task<void> read_exact(char* into, std::size_t size) override { return read_from(socket_, into, size); }

 private:
  Descriptor socket_;
};

class TlsStream final : public BrokerStream {
 public:
  // The context is read through config_, since the parameter has already been moved from. This
  // relies on config_ being declared before stream_, because members are initialised in
  // declaration order.
  TlsStream(std::shared_ptr<ssl::context> config, Descriptor socket)
      : config_(std::move(config)), stream_(std::move(socket), *config_) {}
  ssl::stream<Descriptor>& stream() { return stream_; }
  Task<void> write_all(std::string_view bytes) override { return write_to(stream_, bytes); }
  Task<void> read_exact(char* into, std::size_t size) override { return read_from(stream_, into, size); }

 private:
  std::shared_ptr<ssl::context> config_;  // outlives the stream that uses it
  ssl::stream<Descriptor> stream_;
};

bool is_ip(std::string_view host) {
  boost::system::error_code ec;
  asio::ip::make_address(std::string(host), ec);
  return !ec;
}

}  // namespace

bool valid_server_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (is_ip(host)) return true;
  std::size_t start = 0;
  // The bound is <= so that a trailing dot is seen: in "a.b." the last round starts at 4, the
  // size, finds an empty label and refuses the name. For "a.b" start ends at 4, past the size of
  // 3, and the loop stops.
  while (start <= host.size()) {
    auto end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    auto label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      // Underscore is accepted besides letters, digits and hyphen; non-ASCII bytes are refused.
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

std::unique_ptr<BrokerStream> BrokerStream::plain(asio::any_io_executor executor, int fd) {
  return std::make_unique<PlainStream>(Descriptor(std::move(executor), fd));
}

Task<std::unique_ptr<BrokerStream>> BrokerStream::tls(int fd, std::shared_ptr<ssl::context> config, std::string host) {
  auto executor = co_await asio::this_coro::executor;
  auto stream = std::make_unique<TlsStream>(std::move(config), Descriptor(executor, fd));
  auto& layer = stream->stream();
  // The server name extension carries DNS names only, so it is left out for an IP address; the
  // certificate check below still uses the address.
  if (!is_ip(host) && SSL_set_tlsext_host_name(layer.native_handle(), host.c_str()) != 1)
    throw kafka_connection_error(texts::kTlsHandshakeFailed);
  // Verification has to be set before the handshake, which is when it is applied. The callback
  // also requires the certificate to match host, not merely to chain to a trusted root.
  layer.set_verify_mode(ssl::verify_peer);
  layer.set_verify_callback(ssl::host_name_verification(host));
  boost::system::error_code ec;
  co_await layer.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw kafka_connection_error(texts::kTlsHandshakeFailed);
  co_return stream;
}

}  // namespace calderix::kafka
