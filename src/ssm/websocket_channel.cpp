#include "ssm/websocket_channel.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace calderix::ssm {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

class WebSocketChannel final : public DataChannel {
 public:
  WebSocketChannel(std::shared_ptr<ssl::context> tls, Stream stream) : tls_(std::move(tls)), ws_(std::move(stream)) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close && on_control_) on_control_();
    });
  }

  Task<ChannelFrame> read() override {
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == websocket::error::closed) co_return ChannelFrame{ChannelFrame::Kind::Closed, {}};
    if (ec) co_return ChannelFrame{ChannelFrame::Kind::Failed, {}};
    ChannelFrame frame{ws_.got_binary() ? ChannelFrame::Kind::Binary : ChannelFrame::Kind::Text,
                       beast::buffers_to_string(buffer.data())};
    co_return frame;
  }

  Task<bool> write_binary(std::string_view bytes) override { return write(bytes, true); }
  Task<bool> write_text(std::string_view text) override { return write(text, false); }

  Task<bool> write(std::string_view bytes, bool binary) {
    boost::system::error_code ec;
    ws_.binary(binary);
    co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  Task<bool> ping(std::string_view payload) override {
    boost::system::error_code ec;
    co_await ws_.async_ping(websocket::ping_data(payload.data(), payload.size()),
                            asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  Task<void> close() override {
    boost::system::error_code ec;
    co_await ws_.async_close(websocket::close_reason(), asio::redirect_error(asio::use_awaitable, ec));
  }

  void abort() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void on_control_frame(std::function<void()> callback) override { on_control_ = std::move(callback); }

 private:
  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
  Stream ws_;
  std::function<void()> on_control_;
};

bool is_ip_address(const std::string& host) {
  boost::system::error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

Task<std::unique_ptr<DataChannel>> connect_websocket(WebSocketTarget target, std::shared_ptr<ssl::context> tls,
                                                     std::chrono::milliseconds limit, std::size_t max_message) {
  auto ex = co_await asio::this_coro::executor;
  Stream ws(ex, *tls);
  auto& tcp_layer = beast::get_lowest_layer(ws);
  // One deadline for TCP, TLS and the upgrade together.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  tcp_layer.expires_at(deadline);
  boost::system::error_code ec;
  tcp::resolver resolver(ex);
  const auto endpoints =
      co_await resolver.async_resolve(target.host, target.port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  co_await tcp_layer.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  tcp_layer.socket().set_option(tcp::no_delay(true), ec);

  auto& tls_layer = ws.next_layer();
  if (!is_ip_address(target.host) && SSL_set_tlsext_host_name(tls_layer.native_handle(), target.host.c_str()) != 1) {
    co_return nullptr;
  }
  tls_layer.set_verify_callback(ssl::host_name_verification(target.host));
  co_await tls_layer.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;

  tcp_layer.expires_at(deadline);
  ws.set_option(websocket::stream_base::decorator([headers = target.headers](websocket::request_type& req) {
    for (const auto& [name, value] : headers) req.set(name, value);
  }));
  ws.read_message_max(max_message);
  co_await ws.async_handshake(target.authority, target.target, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  tcp_layer.expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = limit;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws.set_option(timeouts);
  co_return std::make_unique<WebSocketChannel>(std::move(tls), std::move(ws));
}

}  // namespace calderix::ssm
