#include "postgres/wire_client.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <cstring>

#include "core/text/hex.hpp"
#include "postgres/scram.hpp"

namespace calderix::postgres {

namespace {

namespace ssl = asio::ssl;
using TlsStream = ssl::stream<PlainSocket>;

constexpr std::size_t kReadBuffer = 64 * 1024;
// The largest message other than a data row that is kept whole: row and parameter
// descriptions, completion tags, authentication requests. The length field allows 4 GB.
constexpr std::size_t kMaxKeptMessage = 1024 * 1024;
// An error text is kept up to this many bytes, then cut with a note.
constexpr std::size_t kMaxErrorText = 64 * 1024;
constexpr std::string_view kCutNote = " \u2026 [cut at 64 KiB]";

// Wraps the handler of an operation its coroutine waits on right away, marking it as that
// coroutine's continuation: when the operation completes at once (the socket had room for the
// bytes, or had bytes waiting), the completion runs on this thread once the current handler
// returns instead of being queued for another thread to wake up and take.
template <class Handler>
class Chained {
 public:
  explicit Chained(Handler handler) : handler_(std::move(handler)) {}

  using executor_type = asio::associated_executor_t<Handler>;
  executor_type get_executor() const noexcept { return asio::get_associated_executor(handler_); }
  using cancellation_slot_type = asio::associated_cancellation_slot_t<Handler>;
  cancellation_slot_type get_cancellation_slot() const noexcept {
    return asio::get_associated_cancellation_slot(handler_);
  }
  using allocator_type = asio::associated_allocator_t<Handler>;
  allocator_type get_allocator() const noexcept { return asio::get_associated_allocator(handler_); }

  template <class... Args>
  void operator()(Args&&... args) {
    std::move(handler_)(std::forward<Args>(args)...);
  }
  friend bool asio_handler_is_continuation(Chained*) { return true; }

 private:
  Handler handler_;
};

// Writes every byte; the error, if any, in ec.
template <class Stream>
Task<void> chained_write(Stream& stream, asio::const_buffer bytes, boost::system::error_code& ec) {
  auto initiation = [&stream](auto handler, asio::const_buffer buffer) {
    asio::async_write(stream, buffer, Chained<decltype(handler)>(std::move(handler)));
  };
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(token), void(boost::system::error_code, std::size_t)>(initiation, token,
                                                                                                bytes);
}

// Reads what is there, at least one byte; the error, if any, in ec.
template <class Stream>
Task<std::size_t> chained_read_some(Stream& stream, asio::mutable_buffer into, boost::system::error_code& ec) {
  auto initiation = [&stream](auto handler, asio::mutable_buffer buffer) {
    stream.async_read_some(buffer, Chained<decltype(handler)>(std::move(handler)));
  };
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  co_return co_await asio::async_initiate<decltype(token), void(boost::system::error_code, std::size_t)>(
      initiation, token, into);
}

WireError io_failure(const boost::system::error_code& ec) {
  // Ended on this side (a cancellation, a deadline, the session's abort): the stream is no use
  // any more, but the server did not close it.
  if (ec == asio::error::operation_aborted) return WireError(WireError::Kind::Closed, "the operation was cancelled");
  if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == ssl::error::stream_truncated) {
    return WireError(WireError::Kind::Closed, "the server closed the connection");
  }
  return WireError(WireError::Kind::Io, ec.message());
}

WireError protocol_failure(const std::string& what) { return WireError(WireError::Kind::Protocol, what); }

WireError closed_failure() { return WireError(WireError::Kind::Closed, "the connection is closed"); }

// Buffered reads of whole messages from the TLS stream.
class MessageReader {
 public:
  explicit MessageReader(TlsStream& stream) : stream_(stream), buffer_(kReadBuffer) {}

  struct Header {
    char type;
    std::size_t body_length;
  };

  Task<Header> header() {
    co_await fill(5);
    const char* p = buffer_.data() + begin_;
    std::uint32_t length = 0;
    for (int i = 1; i <= 4; ++i) length = (length << 8) | static_cast<std::uint8_t>(p[i]);
    if (length < 4) throw protocol_failure("malformed message length from the server");
    begin_ += 5;
    co_return Header{p[0], length - 4};
  }

  // The next header when its five bytes are already buffered, without a wait; false otherwise.
  bool buffered_header(Header& out) {
    if (end_ - begin_ < 5) return false;
    const char* p = buffer_.data() + begin_;
    std::uint32_t length = 0;
    for (int i = 1; i <= 4; ++i) length = (length << 8) | static_cast<std::uint8_t>(p[i]);
    if (length < 4) throw protocol_failure("malformed message length from the server");
    begin_ += 5;
    out = Header{p[0], length - 4};
    return true;
  }

  // The next n bytes when they are all buffered (not consumed: see consume); none otherwise.
  std::optional<std::string_view> buffered(std::size_t n) const {
    if (end_ - begin_ < n) return std::nullopt;
    return std::string_view(buffer_.data() + begin_, n);
  }
  void consume(std::size_t n) { begin_ += n; }

  // The first n bytes of the body without consuming them (n at most the buffer's size).
  Task<std::string_view> peek(std::size_t n) {
    co_await fill(n);
    co_return std::string_view(buffer_.data() + begin_, n);
  }

  // A body that is kept whole; past kMaxKeptMessage the connection is given up.
  Task<std::string> kept_body(std::size_t n) {
    if (n > kMaxKeptMessage) throw protocol_failure("a message from the server is larger than 1 MiB");
    co_return co_await body(n);
  }

  // One field of a body: a NUL-ended text of which at most `keep` bytes are kept, the rest read
  // past; `left`, the bytes of the body still unread, shrinks by what was read.
  Task<std::string> bounded_cstring(std::size_t& left, std::size_t keep, bool& cut) {
    std::string out;
    while (left > 0) {
      if (begin_ == end_) co_await fill(1);
      const std::size_t available = std::min(left, end_ - begin_);
      const char* p = buffer_.data() + begin_;
      const auto* nul = static_cast<const char*>(std::memchr(p, 0, available));
      const std::size_t text = nul ? static_cast<std::size_t>(nul - p) : available;
      const std::size_t room = keep - std::min(keep, out.size());
      out.append(p, std::min(text, room));
      if (text > room) cut = true;
      const std::size_t used = nul ? text + 1 : text;
      begin_ += used;
      left -= used;
      if (nul) co_return out;
    }
    throw protocol_failure("malformed message from the server");
  }

  Task<char> body_byte(std::size_t& left) {
    if (left == 0) throw protocol_failure("malformed message from the server");
    co_await fill(1);
    --left;
    co_return buffer_.data()[begin_++];
  }

  Task<std::string> body(std::size_t n) {
    std::string out;
    out.resize(n);
    std::size_t have = std::min(n, end_ - begin_);
    std::memcpy(out.data(), buffer_.data() + begin_, have);
    begin_ += have;
    if (have < n) {
      boost::system::error_code ec;
      co_await asio::async_read(stream_, asio::buffer(out.data() + have, n - have),
                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) throw io_failure(ec);
    }
    co_return out;
  }

  // Reads past n bytes, keeping none of them.
  Task<void> skip(std::size_t n) {
    while (n > 0) {
      if (begin_ == end_) co_await fill(1);
      std::size_t step = std::min(n, end_ - begin_);
      begin_ += step;
      n -= step;
    }
  }

  // A single byte read before TLS starts, straight from the socket.
  static Task<char> plain_byte(PlainSocket& socket) {
    char byte = 0;
    boost::system::error_code ec;
    co_await asio::async_read(socket, asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) throw io_failure(ec);
    co_return byte;
  }

 private:
  Task<void> fill(std::size_t n) {
    if (end_ - begin_ >= n) co_return;
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    while (end_ < n) {
      boost::system::error_code ec;
      auto got = co_await chained_read_some(stream_, asio::buffer(buffer_.data() + end_, buffer_.size() - end_), ec);
      if (ec) throw io_failure(ec);
      end_ += got;
    }
  }

  TlsStream& stream_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The text cut to kMaxErrorText bytes at a character boundary, with the note.
std::string cut_text(std::string text) {
  std::size_t end = std::min(text.size(), kMaxErrorText);
  for (int i = 0; i < 3 && end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i) {
    --end;
  }
  text.resize(end);
  text += kCutNote;
  return text;
}

// An error (or notice) response read a field at a time, each text kept up to kMaxErrorText
// bytes: a server may send one of any length.
Task<ServerError> read_error_response(MessageReader& reader, std::size_t length) {
  ServerError error;
  std::size_t left = length;
  while (left > 0) {
    const char code = co_await reader.body_byte(left);
    if (code == 0) break;
    bool cut = false;
    auto value = co_await reader.bounded_cstring(left, kMaxErrorText + 4, cut);
    if (cut || value.size() > kMaxErrorText) value = cut_text(std::move(value));
    wire::add_error_field(error, code, std::move(value));
  }
  co_await reader.skip(left);
  wire::finish_error(error);
  co_return error;
}

Task<void> write_all(TlsStream& stream, const std::string& bytes) {
  boost::system::error_code ec;
  co_await chained_write(stream, asio::buffer(bytes), ec);
  if (ec) throw io_failure(ec);
}

// SSL request on the plain socket, then the TLS handshake bound to the server name.
Task<void> start_tls(TlsStream& stream, const std::string& server_name) {
  boost::system::error_code ec;
  auto request = wire::ssl_request();
  co_await asio::async_write(stream.next_layer(), asio::buffer(request), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) throw io_failure(ec);
  char answer = co_await MessageReader::plain_byte(stream.next_layer());
  if (answer == 'N') throw WireError(WireError::Kind::TlsRefused, "the server does not accept TLS connections");
  if (answer != 'S') throw protocol_failure("unexpected answer to the TLS request");
  if (SSL_set_tlsext_host_name(stream.native_handle(), server_name.c_str()) != 1) {
    throw WireError(WireError::Kind::Tls, "invalid TLS server name");
  }
  ssl::host_name_verification verify(server_name);
  stream.set_verify_callback(verify);
  co_await stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec == asio::error::operation_aborted) throw io_failure(ec);
  if (ec) {
    auto verify = SSL_get_verify_result(stream.native_handle());
    std::string why = verify != X509_V_OK ? std::string("certificate verify failed: ") +
                                                X509_verify_cert_error_string(verify)
                                          : ec.message();
    throw WireError(WireError::Kind::Tls, "TLS handshake failed: " + why);
  }
}

}  // namespace

// What a request collects as the driver reads its answer; read by the caller only after the
// driver has signalled the end (through the mailbox), so the two never touch it at once.
struct WireConnection::Request {
  RowCaps caps;
  QueryOutcome outcome;
  StatementRows current;
  std::vector<std::uint32_t> parameter_types;
  std::optional<ServerError> error;
  std::size_t rows_kept = 0;
  std::uint64_t bytes_kept = 0;
  bool copy_binary = false;  // the COPY TO STDOUT under way sends binary rows
  Mailbox<int>::Sender done;
  std::shared_ptr<Mailbox<int>> done_rx;

  bool row_fits(std::uint64_t value_bytes) {
    if (error || outcome.too_many_results) return false;
    if (rows_kept >= caps.max_rows || value_bytes > caps.max_bytes - bytes_kept) {
      outcome.truncated = true;
      return false;
    }
    return true;
  }
  void add_row(wire::Row row, std::uint64_t value_bytes) {
    ++rows_kept;
    bytes_kept += value_bytes;
    current.rows.push_back(std::move(row));
  }
  // False when the statement is one too many.
  bool complete(std::uint64_t affected) {
    if (outcome.statements.size() >= caps.max_results) {
      outcome.too_many_results = true;
      return false;
    }
    current.affected = affected;
    outcome.statements.push_back(std::move(current));
    current = {};
    return true;
  }
};

struct WireConnection::Impl {
  Impl(PlainSocket socket, TlsConfig config) : tls(std::move(config)), stream(std::move(socket), *tls), reader(stream) {}
  TlsConfig tls;  // outlives the stream that uses it
  TlsStream stream;
  MessageReader reader;
  std::mutex mu;
  std::deque<std::shared_ptr<Request>> pending;
  Mailbox<std::string>::Sender write_tx;
  std::shared_ptr<Mailbox<std::string>> write_rx;
};

WireConnection::WireConnection(PlainSocket socket, TlsConfig tls)
    : impl_(std::make_unique<Impl>(std::move(socket), std::move(tls))) {
  // A request's bytes and its answer hand over to the waiting side without waking another thread.
  auto [tx, rx] = Mailbox<std::string>::make(Mailbox<std::string>::Wake::continuation);
  impl_->write_tx = std::move(tx);
  impl_->write_rx = std::move(rx);
}

WireConnection::~WireConnection() = default;

asio::any_io_executor WireConnection::executor() { return impl_->stream.get_executor(); }

Task<std::shared_ptr<WireConnection>> WireConnection::open(PlainSocket socket, TlsConfig tls, std::string server_name,
                                                           StartupSettings settings) {
  std::shared_ptr<WireConnection> conn(new WireConnection(std::move(socket), std::move(tls)));
  co_await conn->startup(server_name, settings);
  co_return conn;
}

Task<void> WireConnection::startup(const std::string& server_name, const StartupSettings& settings) {
  auto& stream = impl_->stream;
  auto& reader = impl_->reader;
  co_await start_tls(stream, server_name);
  std::vector<std::pair<std::string, std::string>> parameters = {
      {"user", settings.user},
      {"database", settings.database},
      {"application_name", settings.application_name},
      {"client_encoding", "UTF8"},
  };
  if (settings.options) parameters.emplace_back("options", *settings.options);
  auto startup_message = wire::startup(parameters);
  co_await write_all(stream, startup_message);
  std::optional<ScramClient> scram;
  while (true) {
    auto header = co_await reader.header();
    if (header.type == 'S' || header.type == 'N') {
      co_await reader.skip(header.body_length);
      continue;
    }
    if (header.type == 'E') {
      // Awaited apart from the throw: GCC 12 mishandles a co_await inside a throw expression.
      auto refusal = co_await read_error_response(reader, header.body_length);
      throw WireError(std::move(refusal));
    }
    auto body = co_await reader.kept_body(header.body_length);
    wire::BodyReader r(body);
    switch (header.type) {
      case 'R': {
        auto code = r.int32();
        if (code == 0) break;
        if (code == 3) {
          auto message = wire::password(settings.password);
          co_await write_all(stream, message);
        } else if (code == 5) {
          throw WireError(WireError::Kind::Auth, "the server asked for an MD5 password, which is not accepted");
        } else if (code == 10) {
          bool offered = false;
          for (auto name = r.cstring(); !name.empty(); name = r.cstring()) offered = offered || name == "SCRAM-SHA-256";
          if (!offered) throw WireError(WireError::Kind::Auth, "the server offers no supported SASL mechanism");
          scram.emplace(settings.password, ScramClient::random_nonce());
          auto message = wire::sasl_initial_response("SCRAM-SHA-256", scram->client_first());
          co_await write_all(stream, message);
        } else if (code == 11 && scram) {
          auto message = wire::sasl_response(co_await scram->client_final_off_thread(std::string(r.rest())));
          co_await write_all(stream, message);
        } else if (code == 12 && scram) {
          if (!scram->verify_server_final(r.rest())) {
            throw WireError(WireError::Kind::Auth, "SCRAM authentication failed: the server's signature is wrong");
          }
        } else {
          throw WireError(WireError::Kind::Auth, "unsupported authentication request " + std::to_string(code));
        }
        break;
      }
      case 'K':
        token_.process_id = r.int32();
        token_.secret_key = r.int32();
        break;
      case 'Z':
        co_return;
      default:
        throw protocol_failure(std::string("unexpected message '") + header.type + "' during start-up");
    }
  }
}

Task<void> WireConnection::run() {
  using namespace asio::experimental::awaitable_operators;
  auto self = shared_from_this();  // the driver keeps the connection until it ends
  // Each side ends without throwing: Asio's || would wait on past a side that throws. The end
  // of the connection, however it came, shows through is_closed() and the requests.
  auto settled = [](Task<void> side) -> Task<void> {
    try {
      co_await std::move(side);
    } catch (const std::exception&) {
    }
  };
  co_await (settled(read_loop()) || settled(write_loop()));
  finish_all();
}

void WireConnection::finish_all() {
  closed_ = true;
  std::deque<std::shared_ptr<Request>> orphans;
  {
    std::lock_guard lock(impl_->mu);
    orphans.swap(impl_->pending);
    impl_->write_tx.reset();
  }
  impl_->write_rx->close();
  boost::system::error_code ignored;
  impl_->stream.lowest_layer().close(ignored);
  for (auto& request : orphans) request->done.reset();
}

void WireConnection::abort() {
  closed_ = true;
  asio::post(executor(), [self = shared_from_this()] {
    boost::system::error_code ignored;
    self->impl_->stream.lowest_layer().cancel(ignored);
    self->impl_->stream.lowest_layer().close(ignored);
  });
}

Task<void> WireConnection::write_loop() {
  while (auto bytes = co_await impl_->write_rx->receive()) co_await write_all(impl_->stream, *bytes);
  throw closed_failure();
}

Task<void> WireConnection::read_loop() {
  auto& reader = impl_->reader;
  auto front = [this]() -> std::shared_ptr<Request> {
    std::lock_guard lock(impl_->mu);
    return impl_->pending.empty() ? nullptr : impl_->pending.front();
  };
  // The request at the head of the queue, held until its answer ends: only this loop takes a
  // request off, so the head changes only there (or when a request comes to an empty queue).
  std::shared_ptr<Request> request;
  while (true) {
    // Most messages arrive whole within one read: those are taken straight from the buffer,
    // and only a message cut by the buffer's end waits on the stream.
    MessageReader::Header header{};
    if (!reader.buffered_header(header)) header = co_await reader.header();
    if (!request) request = front();
    if (header.type == 'D' && request) {
      if (auto body = reader.buffered(header.body_length)) {
        const std::size_t columns =
            body->size() >= 2 ? static_cast<std::uint16_t>((static_cast<std::uint8_t>((*body)[0]) << 8) |
                                                           static_cast<std::uint8_t>((*body)[1]))
                              : 0;
        const auto value_bytes = wire::data_row_value_bytes(header.body_length, columns);
        if (request->row_fits(value_bytes)) request->add_row(wire::parse_data_row(*body), value_bytes);
        reader.consume(header.body_length);
        continue;
      }
      auto count_bytes = co_await reader.peek(std::min<std::size_t>(2, header.body_length));
      std::size_t columns = count_bytes.size() == 2 ? static_cast<std::uint16_t>(
                                                          (static_cast<std::uint8_t>(count_bytes[0]) << 8) |
                                                          static_cast<std::uint8_t>(count_bytes[1]))
                                                    : 0;
      auto value_bytes = wire::data_row_value_bytes(header.body_length, columns);
      if (!request->row_fits(value_bytes)) {
        co_await reader.skip(header.body_length);
        continue;
      }
      auto body = co_await reader.body(header.body_length);
      request->add_row(wire::parse_data_row(body), value_bytes);
      continue;
    }
    if (header.type == 'd' && request && request->current.copy_out) {
      // One row of a COPY TO STDOUT: a line of text (its newline dropped), or a binary row shown
      // as hex, so that the page gets text it can show.
      const bool binary = request->copy_binary;
      const std::uint64_t value_bytes = binary ? 2ull * header.body_length : header.body_length;
      if (!request->row_fits(value_bytes)) {
        co_await reader.skip(header.body_length);
        continue;
      }
      auto data = co_await reader.body(header.body_length);
      if (binary) {
        data = "\\x" + hex_lower(data);
      } else if (!data.empty() && data.back() == '\n') {
        data.pop_back();
        if (!data.empty() && data.back() == '\r') data.pop_back();
      }
      request->add_row(wire::Row{std::move(data)}, value_bytes);
      continue;
    }
    switch (header.type) {
      case 'N':  // notice
      case 'S':  // parameter status
      case 'A':  // notification
      case '1':  // parse complete
      case '2':  // bind complete
      case '3':  // close complete
      case 'n':  // no data
      case 's':  // portal suspended
      case 'd':  // copy data no request waits for
      case 'c':  // copy done
      case 'D':  // a row no request waits for
        co_await reader.skip(header.body_length);
        continue;
      case 'E': {
        auto error = co_await read_error_response(reader, header.body_length);
        if (request && !request->error) request->error = std::move(error);
        continue;
      }
      case 'G':
      case 'W':
        co_await reader.skip(header.body_length);
        impl_->write_tx.send(wire::copy_fail("COPY FROM STDIN is not supported"));
        continue;
      default:
        break;
    }
    // A message already whole in the buffer is read where it lies; only one cut by the buffer's
    // end is copied out, waiting on the stream for its rest.
    std::string copied;
    std::string_view body;
    std::size_t in_place = 0;
    if (auto whole = header.body_length <= kMaxKeptMessage ? reader.buffered(header.body_length) : std::nullopt) {
      body = *whole;
      in_place = header.body_length;
    } else {
      copied = co_await reader.kept_body(header.body_length);
      body = copied;
    }
    struct Consume {
      MessageReader& reader;
      std::size_t n;
      ~Consume() { reader.consume(n); }
    } consume_after{reader, in_place};
    switch (header.type) {
      case 'T':
        if (request) request->current.columns = wire::parse_row_description(body);
        break;
      case 't':
        if (request) request->parameter_types = wire::parse_parameter_description(body);
        break;
      case 'H': {
        // Copy out: the format of the whole copy (0 text, 1 binary), then the columns' formats.
        if (request) {
          request->current.columns = {wire::ColumnDesc{kCopyOutColumn, 25}};
          request->current.copy_out = true;
          request->copy_binary = !body.empty() && body[0] == 1;
        }
        break;
      }
      case 'C':
      case 'I': {
        if (!request) throw protocol_failure("a completion without a request");
        auto affected = header.type == 'C' ? wire::command_tag_count(wire::BodyReader(body).cstring()) : 0;
        if (!request->complete(affected)) {
          // One statement too many: what follows is not read; the connection ends here, closed
          // before its caller hears of the outcome.
          closed_ = true;
          request->done.send(1);
          throw protocol_failure("too many result sets");
        }
        break;
      }
      case 'Z': {
        if (!request) throw protocol_failure("ready for query without a request");
        if (!body.empty()) status_ = body[0];
        {
          std::lock_guard lock(impl_->mu);
          impl_->pending.pop_front();
        }
        request->done.send(1);
        request->done.reset();
        request.reset();
        break;
      }
      default:
        throw protocol_failure(std::string("unexpected message '") + header.type + "'");
    }
  }
}

Task<std::shared_ptr<WireConnection::Request>> WireConnection::submit(std::string bytes, RowCaps caps) {
  auto request = std::make_shared<Request>();
  request->caps = caps;
  auto [tx, rx] = Mailbox<int>::make(Mailbox<int>::Wake::continuation);
  request->done = std::move(tx);
  request->done_rx = std::move(rx);
  {
    std::lock_guard lock(impl_->mu);
    if (closed_ || !impl_->write_tx.send(std::move(bytes))) throw closed_failure();
    impl_->pending.push_back(request);
  }
  auto signal = co_await request->done_rx->receive();
  if (!signal) throw closed_failure();
  if (request->outcome.too_many_results) co_return request;
  if (request->error) throw WireError(*request->error);
  co_return request;
}

Task<QueryOutcome> WireConnection::simple_query(std::string sql, RowCaps caps) {
  auto bytes = wire::query(sql);
  auto request = co_await submit(std::move(bytes), caps);
  co_return std::move(request->outcome);
}

Task<QueryOutcome> WireConnection::query_params(std::string sql, std::vector<std::optional<std::string>> parameters,
                                                RowCaps caps) {
  std::string bytes = wire::parse("", sql);
  bytes += wire::bind("", "", parameters);
  bytes += wire::describe_portal("");
  bytes += wire::execute("");
  bytes += wire::sync();
  auto request = co_await submit(std::move(bytes), caps);
  co_return std::move(request->outcome);
}

Task<Described> WireConnection::describe(std::string sql) {
  std::string bytes = wire::parse("", sql);
  bytes += wire::describe_statement("");
  bytes += wire::sync();
  auto request = co_await submit(std::move(bytes), RowCaps{});
  co_return Described{std::move(request->parameter_types), std::move(request->current.columns)};
}

Task<void> send_cancel_request(PlainSocket socket, TlsConfig tls, std::string server_name, CancelToken token) {
  TlsStream stream(std::move(socket), *tls);
  co_await start_tls(stream, server_name);
  auto message = wire::cancel_request(token.process_id, token.secret_key);
  co_await write_all(stream, message);
  // The server closes the stream once it has handled the request.
  char sink[64];
  boost::system::error_code ec;
  while (!ec) co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace calderix::postgres
