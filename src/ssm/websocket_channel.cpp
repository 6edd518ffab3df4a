#include "ssm/websocket_channel.hpp"

#include <openssl/ssl.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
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

// The layer between the WebSocket and TLS. Writes pass straight through, except while a batch
// is open: then each one is copied into a buffer and completes at once, and flush() sends the
// buffer in one TLS write. A batch of small messages leaves in a few TLS records and system
// calls instead of one each. Whatever the WebSocket writes of its own accord during a batch
// (a pong) joins the buffer in order.
template <class Next>
class BatchingStream {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit BatchingStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

  next_layer_type& next_layer() { return next_; }
  const next_layer_type& next_layer() const { return next_; }
  executor_type get_executor() { return next_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& data) {
          if (!batching_) {
            next_.async_write_some(data, std::move(handler));
            return;
          }
          const std::size_t n = asio::buffer_size(data);
          const std::size_t at = pending_.size();
          pending_.resize(at + n);
          asio::buffer_copy(asio::buffer(pending_.data() + at, n), data);
          auto ex = asio::get_associated_executor(handler, next_.get_executor());
          asio::post(ex, beast::bind_front_handler(std::move(handler), boost::system::error_code{}, n));
        },
        token, buffers);
  }

  void begin_batch() { batching_ = true; }

  // Sends what the batch gathered, and what joined it meanwhile, then ends the batch.
  Task<bool> flush() {
    boost::system::error_code ec;
    while (!pending_.empty() && !ec) {
      sending_.swap(pending_);
      co_await asio::async_write(next_, asio::buffer(sending_), asio::redirect_error(asio::use_awaitable, ec));
      sending_.clear();
    }
    pending_.clear();
    batching_ = false;
    co_return !ec;
  }

 private:
  Next next_;
  bool batching_ = false;
  std::vector<char> pending_, sending_;
};

template <class Next>
void teardown(beast::role_type role, BatchingStream<Next>& stream, boost::system::error_code& ec) {
  using websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, BatchingStream<Next>& stream, Handler&& handler) {
  using websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

using Stream = websocket::stream<BatchingStream<beast::ssl_stream<beast::tcp_stream>>>;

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

  Task<bool> write_binaries(std::span<const std::string_view> frames) override {
    auto& layer = ws_.next_layer();
    layer.begin_batch();
    ws_.binary(true);
    boost::system::error_code ec;
    for (const std::string_view frame : frames) {
      co_await ws_.async_write(asio::buffer(frame.data(), frame.size()), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    const bool flushed = co_await layer.flush();
    co_return flushed && !ec;
  }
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

  auto& tls_layer = ws.next_layer().next_layer();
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
