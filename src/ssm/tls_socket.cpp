#include "ssm/tls_socket.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/redirect_error.hpp>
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

}  // namespace

TlsSocket::TlsSocket(asio::ip::tcp::socket socket, SSL_CTX* context)
    : socket_(std::move(socket)), raw_(new char[kReadBatch]) {
  ssl_ = SSL_new(context);
  if (ssl_ == nullptr) return;
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  if (in_ == nullptr || out_ == nullptr) {
    BIO_free(in_);
    BIO_free(out_);
    in_ = out_ = nullptr;
    return;
  }
  // An empty input buffer means "wait for the socket", not the end of the stream.
  BIO_set_mem_eof_return(in_, -1);
  BIO_set_mem_eof_return(out_, -1);
  SSL_set_bio(ssl_, in_, out_);
  SSL_set_connect_state(ssl_);
}

TlsSocket::~TlsSocket() { SSL_free(ssl_); }

bool TlsSocket::expect_host(const std::string& host) {
  if (ssl_ == nullptr || in_ == nullptr) return false;
  if (is_ip_address(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
  return SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
}

bool TlsSocket::output_pending() const { return out_ != nullptr && BIO_ctrl_pending(out_) > 0; }

void TlsSocket::take_output() {
  const std::size_t waiting = BIO_ctrl_pending(out_);
  if (waiting == 0) return;
  char* at = sending_.grow(waiting);
  const int n = BIO_read(out_, at, static_cast<int>(waiting));
  sending_.shrink(waiting - static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(waiting))));
}

Task<error_code> TlsSocket::fill() {
  error_code ec;
  const std::size_t n =
      co_await socket_.async_read_some(asio::buffer(raw_.get(), kReadBatch), asio::redirect_error(asio::use_awaitable, ec));
  if (n > 0 && BIO_write(in_, raw_.get(), static_cast<int>(n)) != static_cast<int>(n)) {
    co_return ssl_errors::unexpected_result;
  }
  co_return n > 0 ? error_code{} : (ec ? ec : asio::error::eof);
}

Task<bool> TlsSocket::handshake() {
  if (ssl_ == nullptr || in_ == nullptr) co_return false;
  for (;;) {
    ERR_clear_error();
    const int done = SSL_do_handshake(ssl_);
    const int why = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, done);
    take_output();
    if (!sending_.empty()) {
      error_code ec;
      co_await asio::async_write(socket_, asio::buffer(sending_.data(), sending_.size()),
                                 asio::redirect_error(asio::use_awaitable, ec));
      sending_.clear();
      if (ec) co_return false;
    }
    if (done == 1) co_return true;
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

Task<error_code> TlsSocket::write(std::string_view plain) {
  if (ssl_ == nullptr || in_ == nullptr) co_return ssl_errors::unexpected_result;
  do {
    const std::string_view batch = plain.substr(0, kWriteBatch);
    plain.remove_prefix(batch.size());
    if (!batch.empty()) {
      ERR_clear_error();
      std::size_t n = 0;
      // The output buffer takes every record, so the whole batch is written at once.
      if (SSL_write_ex(ssl_, batch.data(), batch.size(), &n) != 1 || n != batch.size()) {
        ERR_clear_error();
        co_return ssl_errors::unexpected_result;
      }
    }
    take_output();
    if (sending_.empty()) continue;
    error_code ec;
    co_await asio::async_write(socket_, asio::buffer(sending_.data(), sending_.size()),
                               asio::redirect_error(asio::use_awaitable, ec));
    sending_.clear();
    if (ec) co_return ec;
  } while (!plain.empty());
  co_return error_code{};
}

}  // namespace calderix::ssm
