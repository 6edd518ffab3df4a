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
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <random>
#include <sstream>

#include "aws/http/proxy_tunnel.hpp"
#include "core/byte_buffer.hpp"
#include "core/mailbox.hpp"
#include "core/with_timeout.hpp"
#include "ssm/tls_socket.hpp"
#include "ssm/websocket_frames.hpp"

namespace calderix::ssm {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Bytes of a write buffer kept for the next one: a full batch of messages and the acknowledgements
// gathered beside it (session_loop.cpp).
constexpr std::size_t kKeptWrite = 2 * 1024 * 1024;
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

// What one TLS read brought, cut into frames: the plain text, and every frame in it in order
// (data frames as places in the text; pings and pongs as marks of their own; a close, a
// failure or the end of the stream last).
struct Batch {
  enum class Kind : std::uint8_t { Binary, Text, Control, Closed, Failed, Rejected };
  struct Entry {
    Kind kind;
    std::size_t at = 0, size = 0;
    bool joined = false;  // at indexes `joined` instead: a message put together from fragments
  };
  ByteBuffer bytes;
  std::vector<Entry> entries;
  std::vector<std::string> joined;
  std::size_t next = 0;  // the first entry not handed over yet

  std::string_view view(const Entry& e) const {
    return e.joined ? std::string_view(joined[e.at]) : std::string_view(bytes.data() + e.at, e.size);
  }
  void reset() {
    bytes.clear();
    entries.clear();
    joined.clear();
    next = 0;
  }
};
using Batches = Mailbox<std::unique_ptr<Batch>>;
// The one the session is reading, the one being checked and the one read ahead.
constexpr std::size_t kBatches = 3;
using BinaryCheck = std::function<bool(std::string_view)>;

// The WebSocket after the upgrade, framed here on the TLS socket, on strands of its own: the
// socket reads, decryption and the cutting of the read text into frames run on the reader's
// (io_), encryption on the writer's (writer_; the socket sends on the TLS socket's sender,
// tls_socket.hpp), beside the session's own strand, which hands over what the last read brought
// while the next one is decrypted. The reader and the writer are two strands when the TLS
// socket's directions are apart, else one: what the reader needs written (a pong, the answer
// to a close) it posts to the writer. With a
// check (WebSocketTarget::check_binary) each batch's binary frames are checked on a third
// strand on their way to the session, in order. One read yields every frame the records in hand
// hold, and whatever is queued leaves in one write (one socket call per batch of records). The
// reader reads ahead of the session by the batches in turn (kBatches) at most: it waits for the
// session to be done with a batch before it reads into it again, so a session that stops
// reading leaves the rest in the socket, as before. The one write in flight is the channel's
// own: writes that come while it is busy (a pong, a close answer) join its buffer and go out
// with it.
class WebSocketChannel final : public std::enable_shared_from_this<WebSocketChannel> {
 public:
  WebSocketChannel(std::shared_ptr<ssl::context> tls, std::unique_ptr<TlsSocket> stream, std::string leftover,
                   std::size_t max_message, Batches::Sender ready, std::shared_ptr<Batches> free, BinaryCheck check)
      : tls_(std::move(tls)),
        stream_(std::move(stream)),
        io_(asio::make_strand(under_strand(stream_->socket().get_executor()))),
        writer_(asio::make_strand(under_strand(stream_->socket().get_executor()))),
        check_(std::move(check)),
        checker_(asio::make_strand(under_strand(stream_->socket().get_executor()))),
        reader_(max_message),
        writer_idle_(under_strand(stream_->socket().get_executor())),
        ready_(std::move(ready)),
        free_(std::move(free)) {
    writer_idle_.expires_at(asio::steady_timer::time_point::max());
    in_.append(leftover);
    // Apart only when the writes send beside: the reader's strand never touches the socket's
    // sending side then.
    if (!stream_->directions_apart() || !stream_->send_beside(writer_)) {
      writer_ = io_;
      (void)stream_->send_beside(io_);
    }
  }

  void start() {
    asio::co_spawn(io_, [self = shared_from_this()]() -> Task<void> { co_await self->read_batches(); },
                   [](std::exception_ptr) {});
  }

  const asio::strand<asio::any_io_executor>& io() const { return io_; }
  const asio::strand<asio::any_io_executor>& writer() const { return writer_; }
  bool checks_binaries() const { return static_cast<bool>(check_); }
  // The reader has ended without a last batch (it failed): nothing more comes.
  bool reader_gone() const { return reader_gone_.load(std::memory_order_acquire); }

  // On the writer's strand: the frames masked into out, sent; whether they went, and out again
  // (emptied) for the next write.
  Task<std::pair<bool, std::unique_ptr<ByteBuffer>>> send(std::unique_ptr<ByteBuffer> out) {
    if (close_sent_) co_return std::pair{false, std::move(out)};
    if (out->empty()) co_return std::pair{true, std::move(out)};
    if (pending_.empty()) pending_.swap(*out);
    else pending_.append(out->view());
    out->clear();
    queued_ += 1;
    const bool ok = co_await flush();
    co_return std::pair{ok, std::move(out)};
  }

  Task<void> close() {
    if (close_sent_) co_return;
    close_sent_ = true;
    queue(ws::kClose, {});
    co_await flush();
    // The close frame on its way is not cut short by what follows.
    if (!failed_) co_await stream_->drain();
  }

  // On the reader's strand.
  void cut() {
    boost::system::error_code ignored;
    stream_->socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_->socket().close(ignored);
  }

 private:
  Task<void> read_batches() {
    try {
      for (;;) {
        auto batch = co_await free_->receive();
        if (!batch) break;  // the session let go of the channel
        (*batch)->reset();
        const bool last = co_await fill(**batch);
        hand_over(std::move(*batch));
        if (last) break;
      }
    } catch (...) {
      end_reading();
      throw;
    }
    end_reading();
  }

  // To the session, in order; with a check, through the checker's strand, which checks the
  // batch's binary frames meanwhile.
  void hand_over(std::unique_ptr<Batch> batch) {
    if (!check_) {
      ready_.send(std::move(batch));
      return;
    }
    asio::post(checker_, [self = shared_from_this(), batch = std::move(batch)]() mutable {
      for (Batch::Entry& entry : batch->entries) {
        if (entry.kind == Batch::Kind::Binary && !self->check_(batch->view(entry))) entry.kind = Batch::Kind::Rejected;
      }
      self->ready_.send(std::move(batch));
    });
  }

  // After the last batch, on the strand that hands them over.
  void end_reading() {
    if (!check_) {
      reader_gone_.store(true, std::memory_order_release);
      ready_.reset();
      return;
    }
    asio::post(checker_, [self = shared_from_this()] {
      self->reader_gone_.store(true, std::memory_order_release);
      self->ready_.reset();
    });
  }

  // Reads until the batch holds a frame of any kind (a pong alone included: every frame is a
  // sign of life the session must see, data or not) or ends the stream; true when it does the
  // latter.
  Task<bool> fill(Batch& batch) {
    using Kind = Batch::Kind;
    for (;;) {
      std::string_view rest = in_.view();
      std::size_t used = 0;
      bool data = false, last = false;
      for (;;) {
        auto next = reader_.next_view(rest);
        used = in_.size() - rest.size();
        if (std::holds_alternative<ws::FrameError>(next)) {
          batch.entries.push_back({Kind::Failed});
          last = true;
          break;
        }
        const auto* message = std::get_if<ws::MessageView>(&next);
        if (message == nullptr) break;  // no whole frame left
        switch (message->opcode) {
          case ws::kBinary:
          case ws::kText: {
            const Kind kind = message->opcode == ws::kBinary ? Kind::Binary : Kind::Text;
            const char* at = message->bytes.data();
            if (at >= in_.data() && at + message->bytes.size() <= in_.data() + in_.size()) {
              batch.entries.push_back({kind, static_cast<std::size_t>(at - in_.data()), message->bytes.size()});
            } else {  // joined in the frame reader, which reuses its buffer
              batch.entries.push_back({kind, batch.joined.size(), 0, true});
              batch.joined.emplace_back(message->bytes);
            }
            data = true;
            continue;
          }
          case ws::kClose:
            // Answered with a close of our own, unless we sent one already.
            asio::post(writer_, [self = shared_from_this()] {
              if (self->close_sent_) return;
              self->close_sent_ = true;
              self->queue(ws::kClose, {});
              self->start_writer();
            });
            batch.entries.push_back({Kind::Closed});
            last = true;
            break;
          case ws::kPing:
            batch.entries.push_back({Kind::Control});
            asio::post(writer_, [self = shared_from_this(), payload = std::string(message->bytes)] {
              self->queue(ws::kPong, payload);
              self->start_writer();
            });
            continue;
          default:  // pong
            batch.entries.push_back({Kind::Control});
            continue;
        }
        break;
      }
      if (data || last || !batch.entries.empty()) {
        // The batch takes the text; a frame not whole yet stays for the next read.
        batch.bytes.swap(in_);
        in_.clear();
        in_.append(batch.bytes.view().substr(used));
        co_return last;
      }
      in_.consume(used);
      const boost::system::error_code ec = co_await stream_->read(in_);
      // Records the read produced for the peer (a key update's answer) leave with the next write.
      if (stream_->output_pending()) asio::post(writer_, [self = shared_from_this()] { self->start_writer(); });
      if (ec == asio::error::eof || ec == ssl::error::stream_truncated) {
        batch.entries.push_back({Kind::Closed});
        co_return true;
      }
      if (ec) {
        batch.entries.push_back({Kind::Failed});
        co_return true;
      }
    }
  }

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
      const std::size_t size = sending_.size();
      const boost::system::error_code ec = co_await stream_->write(sending_.view());
      // A batch that grew far past the usual (acknowledgements gathered while the agent was slow
      // to read) does not keep its memory for the rest of the session.
      if (size > kKeptWrite) sending_ = ByteBuffer();
      sending_.clear();
      if (ec) failed_ = true;
      else written_ = upto;
    }
    pending_.clear();
    writing_ = false;
    writer_idle_.cancel();
  }

  // A write the reader needs while nobody else is writing (a pong, a close answer).
  void start_writer() {
    if (writing_) return;
    writing_ = true;
    asio::co_spawn(writer_, [self = shared_from_this()]() -> Task<void> { co_await self->write_pending(); },
                   [](std::exception_ptr) {});
  }

  std::shared_ptr<ssl::context> tls_;  // outlives the stream that uses it
  std::unique_ptr<TlsSocket> stream_;
  asio::strand<asio::any_io_executor> io_;      // the reader's
  asio::strand<asio::any_io_executor> writer_;  // io_ itself unless the directions are apart
  const BinaryCheck check_;
  asio::strand<asio::any_io_executor> checker_;  // ready_ is used there once there is a check_
  // The reader's.
  ws::FrameReader reader_;
  ByteBuffer in_;
  // The writer's.
  ByteBuffer pending_, sending_;
  std::uint64_t queued_ = 0, written_ = 0;  // frames queued, and written, since the start
  bool writing_ = false, failed_ = false, close_sent_ = false;
  asio::steady_timer writer_idle_;
  Batches::Sender ready_;          // batches read, to the session
  std::shared_ptr<Batches> free_;  // batches the session is done with
  std::atomic<bool> reader_gone_{false};
};

// Awaits work on the channel's strand. The session's cancellation stays on its own strand: what
// runs on the channel's is not cut halfway from another thread.
inline auto unbound() { return asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable); }

// What the session holds, on its own strand: it takes the batches the channel read, masks what
// it writes, and hands that to the channel's strand to encrypt and send.
class ChannelHandle final : public DataChannel {
 public:
  ChannelHandle(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<Batches> ready, Batches::Sender free)
      : channel_(std::move(channel)), ready_(std::move(ready)), free_(std::move(free)) {}
  ~ChannelHandle() override {
    abort();
    // Letting go of free_ ends the channel's reader, which holds the channel until then.
  }

  Task<ChannelFrame> read() override {
    ChannelFrame frame;
    co_await read_some([&frame](ChannelFrame::Kind kind, std::string_view bytes) {
      frame = ChannelFrame{kind, std::string(bytes)};
      return false;
    });
    co_return frame;
  }

  Task<void> read_some(const FrameSink& take) override {
    using Kind = Batch::Kind;
    bool taken = false;
    for (;;) {
      if (!current_) {
        if (end_) {
          take(*end_, {});
          co_return;
        }
        if (taken) co_return;
        auto got = co_await ready_->receive();
        if (!got) {
          if (!channel_->reader_gone()) co_return;  // the wait was cancelled
          end_ = ChannelFrame::Kind::Failed;
          continue;
        }
        current_ = std::move(*got);
      }
      Batch& batch = *current_;
      while (batch.next < batch.entries.size() && !end_) {
        const Batch::Entry& entry = batch.entries[batch.next++];
        switch (entry.kind) {
          case Kind::Control:
            if (on_control_) on_control_();
            continue;
          case Kind::Closed:
            end_ = ChannelFrame::Kind::Closed;
            continue;
          case Kind::Failed:
            end_ = ChannelFrame::Kind::Failed;
            continue;
          case Kind::Binary:
          case Kind::Text:
          case Kind::Rejected:
            break;
        }
        // The bytes stay in place until the frame has been taken.
        const ChannelFrame::Kind kind = entry.kind == Kind::Binary   ? ChannelFrame::Kind::Binary
                                        : entry.kind == Kind::Text   ? ChannelFrame::Kind::Text
                                                                     : ChannelFrame::Kind::Rejected;
        const bool more = take(kind, batch.view(entry));
        taken = true;
        if (!more) {
          if (batch.next == batch.entries.size()) release();
          co_return;
        }
      }
      release();
    }
  }

  Task<bool> write_binary(std::string_view bytes) override { co_return co_await write(ws::kBinary, {&bytes, 1}); }
  Task<bool> write_binaries(std::span<const std::string_view> frames) override {
    co_return co_await write(ws::kBinary, frames);
  }
  Task<bool> write_text(std::string_view text) override { co_return co_await write(ws::kText, {&text, 1}); }
  Task<bool> ping(std::string_view payload) override { co_return co_await write(ws::kPing, {&payload, 1}); }
  Task<void> close() override {
    co_await asio::co_spawn(channel_->writer(), channel_->close(), unbound());
  }
  void abort() override {
    asio::post(channel_->io(), [channel = channel_] { channel->cut(); });
  }
  void on_control_frame(std::function<void()> callback) override { on_control_ = std::move(callback); }
  bool checks_binaries() const override { return channel_->checks_binaries(); }

 private:
  // Coroutines all, so that the frames live as long as the write that uses them.
  Task<bool> write(ws::Opcode opcode, std::span<const std::string_view> frames) {
    std::unique_ptr<ByteBuffer> out = spare_ ? std::move(spare_) : std::make_unique<ByteBuffer>();
    std::size_t size = 0;
    for (const std::string_view frame : frames) size += ws::client_frame_size(frame.size());
    char* at = out->grow(size);
    for (const std::string_view frame : frames) {
      ws::write_client_frame(at, opcode, frame, mask_key());
      at += ws::client_frame_size(frame.size());
    }
    auto [ok, back] = co_await asio::co_spawn(channel_->writer(), channel_->send(std::move(out)), unbound());
    if (size <= kKeptWrite) spare_ = std::move(back);
    co_return ok;
  }

  void release() {
    if (current_) (void)free_.send(std::move(current_));
    current_.reset();
  }

  std::shared_ptr<WebSocketChannel> channel_;
  std::shared_ptr<Batches> ready_;  // batches the channel read
  Batches::Sender free_;            // and given back
  std::unique_ptr<Batch> current_;
  std::optional<ChannelFrame::Kind> end_;  // the stream ended so: every later read says so
  std::unique_ptr<ByteBuffer> spare_;      // the last write's buffer, for the next
  std::function<void()> on_control_;
};

// The channel and the session's handle on it, the channel's reader started.
std::unique_ptr<DataChannel> open_channel(std::shared_ptr<ssl::context> tls, std::unique_ptr<TlsSocket> stream,
                                          std::string leftover, std::size_t max_message, BinaryCheck check) {
  auto [ready_tx, ready_rx] = Batches::make();
  auto [free_tx, free_rx] = Batches::make();
  for (std::size_t i = 0; i < kBatches; ++i) free_tx.send(std::make_unique<Batch>());
  auto channel = std::make_shared<WebSocketChannel>(std::move(tls), std::move(stream), std::move(leftover), max_message,
                                                    std::move(ready_tx), std::move(free_rx), std::move(check));
  channel->start();
  return std::make_unique<ChannelHandle>(std::move(channel), std::move(ready_rx), std::move(free_tx));
}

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

// TLS and the upgrade on a connected socket (straight to the host, or a proxy's tunnel to it);
// what the server sent after its answer is left in rest.
Task<bool> secure_and_upgrade(TlsSocket& stream, const WebSocketTarget& target, std::string& rest,
                              bool* certificate_refused) {
  boost::system::error_code ec;
  stream.socket().set_option(tcp::no_delay(true), ec);
  if (!stream.expect_host(target.host)) co_return false;
  if (!co_await stream.handshake()) {
    if (certificate_refused) *certificate_refused = stream.certificate_refused();
    co_return false;
  }
  co_return co_await upgrade(stream, target, rest);
}

// TCP, TLS and the upgrade on a connected-to-be socket; what the server sent after its answer
// is left in rest.
Task<bool> open_stream(TlsSocket& stream, const tcp::resolver::results_type& endpoints, const WebSocketTarget& target,
                       std::string& rest, bool* certificate_refused) {
  boost::system::error_code ec;
  co_await asio::async_connect(stream.socket(), endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  co_return co_await secure_and_upgrade(stream, target, rest, certificate_refused);
}

// The proxy's CONNECT answer, TLS through its tunnel and the upgrade; the proxy's failure in
// proxy_failure.
Task<bool> open_tunnelled_stream(TlsSocket& stream, const WebSocketTarget& target, std::string& rest,
                                 bool* certificate_refused, std::optional<aws::AwsError>* proxy_failure,
                                 std::chrono::milliseconds limit) {
  // Named, not temporaries of the co_await expression: GCC 12 mishandles those.
  const aws::ProxyRoute route{target.proxy};
  const aws::ProxyLimits limits{target.proxy_reach, limit};
  auto tunnel = aws::connect_through_proxy(stream.socket(), route, target.host, target.port, limits);
  auto failed = co_await std::move(tunnel);
  if (failed) {
    if (proxy_failure) *proxy_failure = std::move(failed);
    co_return false;
  }
  co_return co_await secure_and_upgrade(stream, target, rest, certificate_refused);
}

}  // namespace

Task<std::unique_ptr<DataChannel>> connect_websocket(WebSocketTarget target, std::shared_ptr<ssl::context> tls,
                                                     std::chrono::milliseconds limit, std::size_t max_message,
                                                     bool* certificate_refused,
                                                     std::optional<aws::AwsError>* proxy_failure) {
  auto ex = co_await asio::this_coro::executor;
  std::string leftover;
  if (!target.proxy.empty()) {
    // Through the proxy: reaching it within its own short limit and its answer within the
    // connect limit (the tunnel's own deadlines), then TLS and the upgrade within the connect
    // limit again; the same deadline discipline as below.
    auto stream = std::make_unique<TlsSocket>(tcp::socket(ex), tls->native_handle());
    const std::optional<bool> opened = co_await with_timeout(
        open_tunnelled_stream(*stream, target, leftover, certificate_refused, proxy_failure, limit),
        target.proxy_reach + 2 * limit);
    if (!opened || !*opened) co_return nullptr;
    co_return open_channel(std::move(tls), std::move(stream), std::move(leftover), max_message, std::move(target.check_binary));
  }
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
  const std::optional<bool> opened = co_await with_timeout(open_stream(*stream, endpoints, target, leftover, certificate_refused), limit);
  if (!opened || !*opened) co_return nullptr;
  co_return open_channel(std::move(tls), std::move(stream), std::move(leftover), max_message, std::move(target.check_binary));
}

}  // namespace calderix::ssm
