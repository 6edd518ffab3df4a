#include "ssm/tls_socket.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

namespace calderix::ssm {

namespace {

using boost::system::error_code;
namespace ssl_errors = asio::ssl::error;

bool is_ip_address(const std::string& host) {
  error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

// OpenSSL's two ends of the socket: one BIO reads what the socket read (TlsSocket::Incoming), the
// other appends records to the buffer the socket writes from. An empty input asks OpenSSL to
// retry, as a memory BIO's does: the socket is read and OpenSSL called again.
int incoming_read(BIO* bio, char* out, std::size_t n, std::size_t* got) {
  auto* in = static_cast<TlsSocket::Incoming*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const std::size_t have = in->end - in->at;
  if (have == 0) {
    BIO_set_retry_read(bio);
    *got = 0;
    return 0;
  }
  const std::size_t take = std::min(n, have);
  std::memcpy(out, in->raw.get() + in->at, take);
  in->at += take;
  *got = take;
  return 1;
}

int records_write(BIO* bio, const char* bytes, std::size_t n, std::size_t* put) {
  BIO_clear_retry_flags(bio);
  static_cast<ByteBuffer*>(BIO_get_data(bio))->append(std::string_view(bytes, n));
  *put = n;
  return 1;
}

long buffer_ctrl(BIO* bio, int cmd, long, void*) {
  switch (cmd) {
    case BIO_CTRL_PENDING: {
      // Asked of the input only: the bytes OpenSSL has not read yet.
      const auto* in = static_cast<const TlsSocket::Incoming*>(BIO_get_data(bio));
      return in == nullptr ? 0 : static_cast<long>(in->end - in->at);
    }
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

int buffer_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* incoming_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket input");
    if (m == nullptr) return m;
    BIO_meth_set_read_ex(m, incoming_read);
    BIO_meth_set_ctrl(m, buffer_ctrl);
    BIO_meth_set_create(m, buffer_create);
    return m;
  }();
  return method;
}

const BIO_METHOD* records_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket output");
    if (m == nullptr) return m;
    BIO_meth_set_write_ex(m, records_write);
    BIO_meth_set_ctrl(m, [](BIO*, int cmd, long, void*) -> long { return cmd == BIO_CTRL_FLUSH ? 1 : 0; });
    BIO_meth_set_create(m, buffer_create);
    return m;
  }();
  return method;
}

// Where the key log of a connection goes: its socket's secrets, until the handshake is done.
int secrets_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void keep_traffic_secret(const SSL* ssl, const char* line) {
  auto* secrets = static_cast<TrafficSecrets*>(SSL_get_ex_data(ssl, secrets_index()));
  if (secrets != nullptr && line != nullptr) (void)secrets->take_line(line);
}

}  // namespace

asio::any_io_executor under_strand(const asio::any_io_executor& ex) {
  if (const auto* s = ex.target<asio::strand<asio::any_io_executor>>()) return s->get_inner_executor();
  if (const auto* s = ex.target<asio::strand<asio::io_context::executor_type>>()) return s->get_inner_executor();
  return ex;
}

// The sending side: its own descriptor and strand, and the records of the one send under way. It
// lives as long as that send, which a TlsSocket gone meanwhile does not wait for.
struct TlsSocket::Sender {
  Sender(asio::ip::tcp::socket s, const asio::any_io_executor& ex, const asio::any_io_executor& owner_strand)
      : socket(std::move(s)), strand(asio::make_strand(ex)), owner(owner_strand), done(owner_strand) {}

  asio::ip::tcp::socket socket;  // used on strand only
  asio::strand<asio::any_io_executor> strand;
  ByteBuffer bytes;  // the sender's while busy, the owner's otherwise
  // The owner's, on its strand.
  asio::any_io_executor owner;
  bool busy = false;
  error_code failed;
  asio::steady_timer done;  // cancelled when a send ends
};

TlsSocket::TlsSocket(asio::ip::tcp::socket socket, SSL_CTX* context) : socket_(std::move(socket)) {
  incoming_.raw = std::make_unique_for_overwrite<char[]>(kReadBatch);
  ssl_ = SSL_new(context);
  if (ssl_ == nullptr) return;
  const BIO_METHOD* input = incoming_method();
  const BIO_METHOD* output = records_method();
  in_ = input ? BIO_new(input) : nullptr;
  out_ = output ? BIO_new(output) : nullptr;
  if (in_ == nullptr || out_ == nullptr) {
    BIO_free(in_);
    BIO_free(out_);
    in_ = out_ = nullptr;
    return;
  }
  BIO_set_data(in_, &incoming_);
  BIO_set_data(out_, &records_);
  SSL_set_bio(ssl_, in_, out_);
  SSL_set_connect_state(ssl_);
  // Each connection has a context of its own (build_tls_client_config); one whose key log is
  // already someone else's keeps OpenSSL's records.
  if (SSL_CTX_get_keylog_callback(context) == nullptr) SSL_CTX_set_keylog_callback(context, keep_traffic_secret);
  if (SSL_CTX_get_keylog_callback(context) == keep_traffic_secret && secrets_index() >= 0) {
    SSL_set_ex_data(ssl_, secrets_index(), &secrets_);
  }
}

TlsSocket::~TlsSocket() {
  // A send still under way keeps the second descriptor, and so the connection, open: it ends
  // here as it would have with the one descriptor.
  if (sender_ && socket_.is_open()) ::shutdown(socket_.native_handle(), SHUT_RDWR);
  SSL_free(ssl_);
}

bool TlsSocket::expect_host(const std::string& host) {
  if (ssl_ == nullptr || in_ == nullptr) return false;
  if (is_ip_address(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
  return SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
}

bool TlsSocket::output_pending() const { return own_ ? own_->answer_pending() : !records_.empty(); }

Task<error_code> TlsSocket::fill() {
  // OpenSSL asks for more once it has taken everything (a part of a record waits in its own
  // buffer), so the read normally starts at the front; anything left is moved there first.
  Incoming& in = incoming_;
  if (in.at > 0) {
    std::memmove(in.raw.get(), in.raw.get() + in.at, in.end - in.at);
    in.end -= in.at;
    in.at = 0;
  }
  if (in.end == kReadBatch) co_return ssl_errors::unexpected_result;
  error_code ec;
  const std::size_t n = co_await socket_.async_read_some(asio::buffer(in.raw.get() + in.end, kReadBatch - in.end),
                                                         asio::redirect_error(asio::use_awaitable, ec));
  in.end += n;
  co_return n > 0 ? error_code{} : (ec ? ec : asio::error::eof);
}

Task<error_code> TlsSocket::send_records() {
  if (records_.empty()) co_return error_code{};
  // What OpenSSL writes meanwhile (a read's answer to a key update) waits in records_.
  sending_.swap(records_);
  error_code ec;
  co_await asio::async_write(socket_, asio::buffer(sending_.data(), sending_.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  sending_.clear();
  co_return ec;
}

Task<bool> TlsSocket::handshake() {
  if (ssl_ == nullptr || in_ == nullptr) co_return false;
  for (;;) {
    ERR_clear_error();
    const int done = SSL_do_handshake(ssl_);
    const int why = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, done);
    if (co_await send_records()) co_return false;
    if (done == 1) {
      // The key log has given the secrets by now; they leave OpenSSL's hands either way.
      if (secrets_index() >= 0) SSL_set_ex_data(ssl_, secrets_index(), nullptr);
      own_ = TlsRecords::take_over(ssl_, secrets_);
      co_return true;
    }
    if (why != SSL_ERROR_WANT_READ) {
      ERR_clear_error();
      co_return false;
    }
    if (co_await fill()) co_return false;
  }
}

bool TlsSocket::certificate_refused() const {
  return ssl_ != nullptr && SSL_get_verify_result(ssl_) != X509_V_OK;
}

Task<error_code> TlsSocket::read(std::string& out) {
  ByteBuffer plain;
  const error_code ec = co_await read(plain);
  out.append(plain.view());
  co_return ec;
}

Task<error_code> TlsSocket::read(ByteBuffer& out) {
  if (ssl_ == nullptr || in_ == nullptr) co_return ssl_errors::unexpected_result;
  while (own_) {
    if (own_end_) co_return own_end_;
    Incoming& in = incoming_;
    const std::size_t before = out.size();
    std::size_t used = 0;
    const TlsRecords::Opened opened = own_->open({in.raw.get() + in.at, in.end - in.at}, used, out);
    in.at += used;
    if (opened == TlsRecords::Opened::Closed) own_end_ = asio::error::eof;
    if (opened == TlsRecords::Opened::Failed) own_end_ = ssl_errors::unexpected_result;
    // What came before the end is read first; the end is told by the next read.
    if (out.size() > before) co_return error_code{};
    if (own_end_) co_return own_end_;
    const error_code ec = co_await fill();
    if (ec == asio::error::eof) co_return ssl_errors::stream_truncated;
    if (ec) co_return ec;
  }
  for (;;) {
    // Every record in hand, decrypted at once: the plain text is never longer than the records.
    const std::size_t room = BIO_ctrl_pending(in_) + 16 * 1024;
    char* at = out.grow(room);
    std::size_t got = 0;
    int why = SSL_ERROR_NONE;
    ERR_clear_error();
    while (got < room) {
      std::size_t n = 0;
      if (SSL_read_ex(ssl_, at + got, room - got, &n) != 1) {
        why = SSL_get_error(ssl_, 0);
        break;
      }
      got += n;
    }
    out.shrink(room - got);
    if (got > 0) {
      ERR_clear_error();
      co_return error_code{};
    }
    if (why == SSL_ERROR_ZERO_RETURN) co_return asio::error::eof;
    if (why != SSL_ERROR_WANT_READ) {
      ERR_clear_error();
      co_return ssl_errors::unexpected_result;
    }
    const error_code ec = co_await fill();
    if (ec == asio::error::eof) co_return ssl_errors::stream_truncated;
    if (ec) co_return ec;
  }
}

bool TlsSocket::send_beside(const asio::any_io_executor& owner) {
  if (sender_) return true;
  if (!socket_.is_open()) return false;
  // Not inherited by the programs the app starts, which would hold the connection open.
  const int fd = ::fcntl(socket_.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  const asio::any_io_executor ex = under_strand(socket_.get_executor());
  error_code ec;
  asio::ip::tcp::socket second(ex);
  second.assign(socket_.local_endpoint(ec).protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return false;
  }
  sender_ = std::make_shared<Sender>(std::move(second), ex, owner);
  return true;
}

Task<void> TlsSocket::wait_for_sender() {
  while (sender_->busy) {
    sender_->done.expires_at(asio::steady_timer::time_point::max());
    error_code ignored;
    co_await sender_->done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

Task<error_code> TlsSocket::pass_records() {
  Sender& sender = *sender_;
  co_await wait_for_sender();
  if (sender.failed || records_.empty()) co_return sender.failed;
  sender.bytes.clear();
  sender.bytes.swap(records_);
  sender.busy = true;
  // Not cancelled from here: cutting the connection ends it.
  asio::co_spawn(
      sender.strand,
      [s = sender_]() -> Task<error_code> {
        error_code ec;
        co_await asio::async_write(s->socket, asio::buffer(s->bytes.data(), s->bytes.size()),
                                   asio::redirect_error(asio::use_awaitable, ec));
        co_return ec;
      },
      [s = sender_](std::exception_ptr, error_code ec) {
        asio::post(s->owner, [s, ec] {
          s->busy = false;
          if (ec && !s->failed) s->failed = ec;
          s->done.cancel();
        });
      });
  co_return error_code{};
}

Task<error_code> TlsSocket::drain() {
  if (!sender_) co_return co_await send_records();
  if (const error_code ec = co_await pass_records()) co_return ec;
  co_await wait_for_sender();
  co_return sender_->failed;
}

Task<error_code> TlsSocket::write(std::string_view plain) {
  if (ssl_ == nullptr || in_ == nullptr) co_return ssl_errors::unexpected_result;
  do {
    const std::string_view batch = plain.substr(0, kWriteBatch);
    plain.remove_prefix(batch.size());
    if (own_) {
      // An empty batch still sends a key update the peer asked for.
      if (!own_->seal(batch, records_)) co_return ssl_errors::unexpected_result;
    } else if (!batch.empty()) {
      ERR_clear_error();
      std::size_t n = 0;
      // The output buffer takes every record, so the whole batch is written at once.
      if (SSL_write_ex(ssl_, batch.data(), batch.size(), &n) != 1 || n != batch.size()) {
        ERR_clear_error();
        co_return ssl_errors::unexpected_result;
      }
    }
    error_code ec;
    if (sender_) ec = co_await pass_records();
    else ec = co_await send_records();
    if (ec) co_return ec;
  } while (!plain.empty());
  co_return error_code{};
}

}  // namespace calderix::ssm
