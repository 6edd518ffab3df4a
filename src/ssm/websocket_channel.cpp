#include "ssm/websocket_channel.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <random>
#include <sstream>

#include "core/with_timeout.hpp"
#include "ssm/tls_socket.hpp"
#include "ssm/websocket_frames.hpp"

namespace calderix::ssm {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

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

// The WebSocket after the upgrade, framed here on the TLS socket: one read yields every frame
// the records in hand hold, and whatever is queued leaves in one write (one socket call per
// batch of records, tls_socket.hpp). Everything runs on the
// caller's strand. The one write in flight is the channel's own: writes that come while it is
// busy (a pong, a close answer) join its buffer and go out with it.
class WebSocketChannel final : public std::enable_shared_from_this<WebSocketChannel> {
 public:
  WebSocketChannel(std::shared_ptr<ssl::context> tls, std::unique_ptr<TlsSocket> stream, std::string leftover,
                   std::size_t max_message)
      : tls_(std::move(tls)),
        stream_(std::move(stream)),
        reader_(max_message),

        writer_idle_(stream_->socket().get_executor()) {
    writer_idle_.expires_at(asio::steady_timer::time_point::max());
    in_.append(leftover);
  }

  Task<ChannelFrame> read() {
    ChannelFrame frame;
    co_await read_some([&frame](ChannelFrame::Kind kind, std::string_view bytes) {
      frame = ChannelFrame{kind, std::string(bytes)};
      return false;
    });
    co_return frame;
  }

  Task<void> read_some(const FrameSink& take) {
    // The caller's executor (the session's strand): a write the reader starts runs there too.
    const auto ex = co_await asio::this_coro::executor;
    bool taken = false;
    for (;;) {
      std::string_view rest = in_.view();
      auto next = reader_.next_view(rest);
      const std::size_t used = in_.size() - rest.size();
      if (std::holds_alternative<ws::FrameError>(next)) {
        take(ChannelFrame::Kind::Failed, {});
        co_return;
      }
      if (auto* message = std::get_if<ws::MessageView>(&next)) {
        switch (message->opcode) {
          case ws::kBinary:
          case ws::kText: {
            // The bytes stay in place until the frame has been taken.
            const bool more = take(message->opcode == ws::kBinary ? ChannelFrame::Kind::Binary : ChannelFrame::Kind::Text,
                                   message->bytes);
            in_.consume(used);
            taken = true;
            if (!more) co_return;
            continue;
          }
          case ws::kClose:
            in_.consume(used);
            // Answered with a close of our own, unless we sent one already.
            if (!close_sent_) {
              close_sent_ = true;
              queue(ws::kClose, {});
              start_writer(ex);
            }
            take(ChannelFrame::Kind::Closed, {});
            co_return;
          case ws::kPing:
            if (on_control_) on_control_();
            queue(ws::kPong, message->bytes);
            in_.consume(used);
            start_writer(ex);
            continue;
          default:  // pong
            if (on_control_) on_control_();
            in_.consume(used);
            continue;
        }
      }
      // No whole frame: what came is handed back, else more is read.
      in_.consume(used);
      if (taken) co_return;
      const boost::system::error_code ec = co_await stream_->read(in_);
      // Records the read produced for the peer (a key update's answer) leave with the next write.
      if (stream_->output_pending()) start_writer(ex);
      if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
        take(ChannelFrame::Kind::Closed, {});
        co_return;
      }
      if (ec) {
        take(ChannelFrame::Kind::Failed, {});
        co_return;
      }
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
    stream_->socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_->socket().close(ignored);
  }

  void on_control_frame(std::function<void()> callback) { on_control_ = std::move(callback); }

 private:
  void queue(ws::Opcode opcode, std::string_view payload) {
    ws::write_client_frame(pending_.grow(ws::client_frame_size(payload.size())), opcode, payload, mask_key());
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
    while ((!pending_.empty() || stream_->output_pending()) && !failed_) {
      sending_.swap(pending_);
      const std::uint64_t upto = queued_;
      const boost::system::error_code ec = co_await stream_->write(sending_.view());
      sending_.clear();
      if (ec) failed_ = true;
      else written_ = upto;
    }
    pending_.clear();
    writing_ = false;
    writer_idle_.cancel();
  }

  // A write the reader needs while nobody else is writing (a pong, a close answer).
  void start_writer(const asio::any_io_executor& ex) {
    if (writing_) return;
    writing_ = true;
    asio::co_spawn(ex, [self = shared_from_this()]() -> Task<void> { co_await self->write_pending(); },
                   [](std::exception_ptr) {});
  }

  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
  std::unique_ptr<TlsSocket> stream_;
  ws::FrameReader reader_;
  ByteBuffer in_;
  ByteBuffer pending_, sending_;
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
  Task<void> read_some(const FrameSink& take) override { co_await channel_->read_some(take); }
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

// The HTTP upgrade; what the server sent after its answer is left in rest.
Task<bool> upgrade(TlsSocket& stream, const WebSocketTarget& target, std::string& rest) {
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
  std::ostringstream text;
  text << request;
  if (co_await stream.write(text.str())) co_return false;
  http::response_parser<http::empty_body> parser;
  parser.header_limit(16 * 1024);
  parser.skip(true);  // a 101 answer has no body
  std::string in;
  std::size_t used = 0;
  while (!parser.is_header_done()) {
    boost::system::error_code ec;
    if (used < in.size()) used += parser.put(asio::buffer(in.data() + used, in.size() - used), ec);
    if (parser.is_header_done()) break;
    if (ec && ec != http::error::need_more) co_return false;
    if (co_await stream.read(in)) co_return false;
  }
  rest = in.substr(used);
  const auto& answer = parser.get();
  if (answer.result() != http::status::switching_protocols) co_return false;
  if (!beast::iequals(answer[http::field::upgrade], "websocket")) co_return false;
  if (answer[http::field::sec_websocket_accept] != accept_for(key)) co_return false;
  co_return true;
}

// TCP, TLS and the upgrade on a connected-to-be socket; what the server sent after its answer
// is left in rest.
Task<bool> open_stream(TlsSocket& stream, const tcp::resolver::results_type& endpoints, const WebSocketTarget& target,
                       std::string& rest, bool* certificate_refused) {
  boost::system::error_code ec;
  co_await asio::async_connect(stream.socket(), endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  stream.socket().set_option(tcp::no_delay(true), ec);
  if (!stream.expect_host(target.host)) co_return false;
  if (!co_await stream.handshake()) {
    if (certificate_refused) *certificate_refused = stream.certificate_refused();
    co_return false;
  }
  co_return co_await upgrade(stream, target, rest);
}

}  // namespace

Task<std::unique_ptr<DataChannel>> connect_websocket(WebSocketTarget target, std::shared_ptr<ssl::context> tls,
                                                     std::chrono::milliseconds limit, std::size_t max_message,
                                                     bool* certificate_refused) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  tcp::resolver resolver(ex);
  const auto endpoints =
      co_await resolver.async_resolve(target.host, target.port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return nullptr;
  auto stream = std::make_unique<TlsSocket>(tcp::socket(ex), tls->native_handle());
  // One deadline for TCP, TLS and the upgrade together. The deadline cancels the steps on the
  // strand they run on, so it never meets one halfway, and the socket outlives them all: a timer
  // that closed the socket from another thread could do so while this coroutine, resumed by
  // that very close, was already destroying it.
  std::string leftover;
  const std::optional<bool> opened = co_await with_timeout(open_stream(*stream, endpoints, target, leftover, certificate_refused), limit);
  if (!opened || !*opened) co_return nullptr;
  co_return std::make_unique<ChannelHandle>(
      std::make_shared<WebSocketChannel>(std::move(tls), std::move(stream), std::move(leftover), max_message));
}

}  // namespace calderix::ssm
