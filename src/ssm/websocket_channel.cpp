#include "ssm/websocket_channel.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <random>

#include "ssm/websocket_frames.hpp"

namespace calderix::ssm {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::size_t kReadChunk = 64 * 1024;
// A write longer than one TLS record (16 KiB of plain text) leaves as several records, one
// socket send each; above this the socket holds them back until the whole write is in, so they
// travel in full-sized segments instead of one segment per record.
constexpr std::size_t kCorkAbove = 16 * 1024;

std::string base64(const unsigned char* bytes, std::size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string accept_for(const std::string& key) {
  const std::string source = key + std::string(kAcceptGuid);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  return base64(digest, sizeof digest);
}

// Masking keys: any unpredictable source will do; this one is seeded from OpenSSL.
std::uint32_t mask_key() {
  thread_local std::mt19937 bits = [] {
    std::uint32_t seed = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) seed = std::random_device{}();
    return std::mt19937(seed);
  }();
  return static_cast<std::uint32_t>(bits());
}

Task<void> wait(asio::steady_timer& timer) {
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// The WebSocket after the upgrade, framed here on the TLS stream: one TLS read yields every
// frame it holds, and whatever is queued leaves in one TLS write. Everything runs on the
// caller's strand. The one write in flight is the channel's own: writes that come while it is
// busy (a pong, a close answer) join its buffer and go out with it.
class WebSocketChannel final : public std::enable_shared_from_this<WebSocketChannel> {
 public:
  WebSocketChannel(std::shared_ptr<ssl::context> tls, Stream stream, beast::flat_buffer leftover, std::size_t max_message)
      : tls_(std::move(tls)), stream_(std::move(stream)), reader_(max_message), writer_idle_(stream_.get_executor()) {
    writer_idle_.expires_at(asio::steady_timer::time_point::max());
    const auto data = leftover.data();
    in_.assign(static_cast<const char*>(data.data()), data.size());
  }

  Task<ChannelFrame> read() {
    // The caller's executor (the session's strand): a write the reader starts runs there too.
    const auto ex = co_await asio::this_coro::executor;
    for (;;) {
      std::string_view rest(in_.data() + in_used_, in_.size() - in_used_);
      const std::size_t before = rest.size();
      auto next = reader_.next(rest);
      in_used_ += before - rest.size();
      if (std::holds_alternative<ws::FrameError>(next)) co_return ChannelFrame{ChannelFrame::Kind::Failed, {}};
      if (auto* message = std::get_if<ws::Message>(&next)) {
        switch (message->opcode) {
          case ws::kBinary:
            co_return ChannelFrame{ChannelFrame::Kind::Binary, std::move(message->bytes)};
          case ws::kText:
            co_return ChannelFrame{ChannelFrame::Kind::Text, std::move(message->bytes)};
          case ws::kClose:
            // Answered with a close of our own, unless we sent one already.
            if (!close_sent_) {
              close_sent_ = true;
              queue(ws::kClose, {});
              start_writer(ex);
            }
            co_return ChannelFrame{ChannelFrame::Kind::Closed, {}};
          case ws::kPing:
            if (on_control_) on_control_();
            queue(ws::kPong, message->bytes);
            start_writer(ex);
            continue;
          default:  // pong
            if (on_control_) on_control_();
            continue;
        }
      }
      // No whole frame: read more. What was used is dropped first, keeping the buffer small.
      in_.erase(0, in_used_);
      in_used_ = 0;
      const std::size_t at = in_.size();
      in_.resize(at + kReadChunk);
      boost::system::error_code ec;
      const std::size_t n = co_await stream_.async_read_some(asio::buffer(in_.data() + at, kReadChunk),
                                                             asio::redirect_error(asio::use_awaitable, ec));
      in_.resize(at + n);
      if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
        co_return ChannelFrame{ChannelFrame::Kind::Closed, {}};
      }
      if (ec) co_return ChannelFrame{ChannelFrame::Kind::Failed, {}};
    }
  }

  Task<bool> write(ws::Opcode opcode, std::span<const std::string_view> frames) {
    if (close_sent_) co_return false;
    for (const std::string_view frame : frames) queue(opcode, frame);
    co_return co_await flush();
  }

  Task<void> close() {
    if (close_sent_) co_return;
    close_sent_ = true;
    queue(ws::kClose, {});
    co_await flush();
  }

  void abort() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  void on_control_frame(std::function<void()> callback) { on_control_ = std::move(callback); }

 private:
  void queue(ws::Opcode opcode, std::string_view payload) {
    ws::append_client_frame(pending_, opcode, payload, mask_key());
    queued_ += 1;
  }

  // Waits until everything queued so far has been written; false when a write failed.
  Task<bool> flush() {
    const std::uint64_t mine = queued_;
    if (!writing_) {
      writing_ = true;
      co_await write_pending();
    }
    while (written_ < mine && !failed_) co_await wait(writer_idle_);
    co_return !failed_ && written_ >= mine;
  }

  // Writes what is queued, and what joins meanwhile, until nothing is left. The caller has
  // claimed the one write in flight (writing_).
  Task<void> write_pending() {
    while (!pending_.empty() && !failed_) {
      sending_.swap(pending_);
      const std::uint64_t upto = queued_;
      boost::system::error_code ec;
      const bool corked = sending_.size() > kCorkAbove && cork(true);
      co_await asio::async_write(stream_, asio::buffer(sending_), asio::redirect_error(asio::use_awaitable, ec));
      if (corked) cork(false);  // sends what is held at once
      sending_.clear();
      if (ec) failed_ = true;
      else written_ = upto;
    }
    pending_.clear();
    writing_ = false;
    writer_idle_.cancel();
  }

  // Holds back partial segments on the socket while set (Linux); false where that is not available.
  bool cork([[maybe_unused]] bool on) {
#ifdef TCP_CORK
    auto& socket = beast::get_lowest_layer(stream_).socket();
    if (!socket.is_open()) return false;
    const int value = on ? 1 : 0;
    return ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
#else
    return false;
#endif
  }

  // A write the reader needs while nobody else is writing (a pong, a close answer).
  void start_writer(const asio::any_io_executor& ex) {
    if (writing_) return;
    writing_ = true;
    asio::co_spawn(ex, [self = shared_from_this()]() -> Task<void> { co_await self->write_pending(); },
                   [](std::exception_ptr) {});
  }

  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
  Stream stream_;
  ws::FrameReader reader_;
  std::string in_;
  std::size_t in_used_ = 0;
  std::string pending_, sending_;
  std::uint64_t queued_ = 0, written_ = 0;  // frames queued, and written, since the start
  bool writing_ = false, failed_ = false, close_sent_ = false;
  asio::steady_timer writer_idle_;
  std::function<void()> on_control_;
};

// What the session holds: the channel above, which a write of its own (a pong) may keep alive a
// little longer.
class ChannelHandle final : public DataChannel {
 public:
  explicit ChannelHandle(std::shared_ptr<WebSocketChannel> channel) : channel_(std::move(channel)) {}
  ~ChannelHandle() override {
    channel_->on_control_frame({});
    channel_->abort();
  }

  // Coroutines all, so that the arguments live as long as the writes that use them.
  Task<ChannelFrame> read() override { co_return co_await channel_->read(); }
  Task<bool> write_binary(std::string_view bytes) override {
    co_return co_await channel_->write(ws::kBinary, std::span<const std::string_view>(&bytes, 1));
  }
  Task<bool> write_binaries(std::span<const std::string_view> frames) override {
    co_return co_await channel_->write(ws::kBinary, frames);
  }
  Task<bool> write_text(std::string_view text) override {
    co_return co_await channel_->write(ws::kText, std::span<const std::string_view>(&text, 1));
  }
  Task<bool> ping(std::string_view payload) override {
    co_return co_await channel_->write(ws::kPing, std::span<const std::string_view>(&payload, 1));
  }
  Task<void> close() override { co_await channel_->close(); }
  void abort() override { channel_->abort(); }
  void on_control_frame(std::function<void()> callback) override { channel_->on_control_frame(std::move(callback)); }

 private:
  std::shared_ptr<WebSocketChannel> channel_;
};

bool is_ip_address(const std::string& host) {
  boost::system::error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

// The HTTP upgrade; what the server sent after its answer stays in buffer.
Task<bool> upgrade(Stream& stream, const WebSocketTarget& target, beast::flat_buffer& buffer) {
  unsigned char nonce[16];
  if (RAND_bytes(nonce, sizeof nonce) != 1) co_return false;
  const std::string key = base64(nonce, sizeof nonce);
  http::request<http::empty_body> request{http::verb::get, target.target, 11};
  request.set(http::field::host, target.authority);
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::sec_websocket_key, key);
  request.set(http::field::sec_websocket_version, "13");
  for (const auto& [name, value] : target.headers) request.set(name, value);
  boost::system::error_code ec;
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  http::response_parser<http::empty_body> parser;
  parser.header_limit(16 * 1024);
  parser.skip(true);  // a 101 answer has no body
  co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  const auto& answer = parser.get();
  if (answer.result() != http::status::switching_protocols) co_return false;
  if (!beast::iequals(answer[http::field::upgrade], "websocket")) co_return false;
  if (answer[http::field::sec_websocket_accept] != accept_for(key)) co_return false;
  co_return true;
}

}  // namespace

Task<std::unique_ptr<DataChannel>> connect_websocket(WebSocketTarget target, std::shared_ptr<ssl::context> tls,
                                                     std::chrono::milliseconds limit, std::size_t max_message) {
  auto ex = co_await asio::this_coro::executor;
  Stream stream(ex, *tls);
  auto& tcp_layer = beast::get_lowest_layer(stream);
  // One deadline for TCP, TLS and the upgrade together.
  tcp_layer.expires_at(std::chrono::steady_clock::now() + limit);
  boost::system::error_code ec;
  tcp::resolver resolver(ex);
  const auto endpoints =
      co_await resolver.async_resolve(target.host, target.port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  co_await tcp_layer.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  tcp_layer.socket().set_option(tcp::no_delay(true), ec);

  if (!is_ip_address(target.host) && SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()) != 1) {
    co_return nullptr;
  }
  stream.set_verify_callback(ssl::host_name_verification(target.host));
  co_await stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  beast::flat_buffer leftover;
  if (!co_await upgrade(stream, target, leftover)) co_return nullptr;
  tcp_layer.expires_never();
  co_return std::make_unique<ChannelHandle>(
      std::make_shared<WebSocketChannel>(std::move(tls), std::move(stream), std::move(leftover), max_message));
}

}  // namespace calderix::ssm
