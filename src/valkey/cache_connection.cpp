/*
 * Opens a TLS connection through a running tunnel, signs in with AUTH and an IAM token, then
 * exchanges commands and replies over it. open_connection puts one deadline around open_steps,
 * which returns a CacheConnection that has passed the handshake and AUTH. send_command, send_read
 * and send_reads funnel into send_pipeline, which writes a batch together and takes its replies
 * back through read_reply. buffer_, buffer_start_ and reader_ carry state from one read to the
 * next, so two readers must not run at once. Once broken_ is set, later non-empty sends are
 * refused and the caller has to open another connection.
 */
#include "valkey/cache_connection.hpp"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "aws/failure_class.hpp"
#include "core/with_timeout.hpp"
#include "ssm/tls_client_config.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/iam_token.hpp"
#include "valkey/read_guard.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace ssl = asio::ssl;
using Socket = asio::generic::stream_protocol::socket;

struct CacheConnection::Stream {
  std::shared_ptr<ssl::context> context;  // outlives the stream that uses it
  ssl::stream<Socket> tls;
  // The constructor binds tls to the context member, so context has to stay declared first:
  // members are built in declaration order and destroyed in reverse.
  Stream(std::shared_ptr<ssl::context> ctx, Socket socket) : context(std::move(ctx)), tls(std::move(socket), *context) {}
};

namespace {

constexpr std::size_t kReadRoom = 16384;

// Accepts the numeric forms inet_pton parses, without any lookup; open_steps uses the answer to
// skip the name check and SNI.
bool is_ip_address(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// Letters, digits, "-" and "_" in dot-separated labels of 1 to 63 bytes, none starting or
// ending with "-"; at most 253 bytes in all.
bool is_dns_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    // Without another dot the label runs to the end of the name. "a..b" and "cache." both yield an
    // empty label and are refused.
    const auto dot = host.find('.', start);
    const auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Verify results that mean the chain does not end at a root we trust.
bool is_untrusted_chain(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return true;
    // An expired certificate or a host name mismatch lands here and is reported as the general
    // handshake failure.
    default:
      return false;
  }
}

// Takes over fd, which the returned socket then closes. The family is read from the descriptor
// because asio needs the matching protocol; if getsockname fails, the descriptor is treated as a
// Unix socket and TCP_NODELAY is skipped.
Socket adopt(asio::any_io_executor ex, int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int family = AF_UNIX;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) family = address.ss_family;
  if (family == AF_INET || family == AF_INET6) {
    // A command goes out as soon as it is written, never held back for the last one's ACK.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  Socket socket(ex);
  socket.assign(asio::generic::stream_protocol(family, family == AF_UNIX ? 0 : IPPROTO_TCP), fd);
  return socket;
}

// Goes through tunnel stream, TLS, credentials, AUTH and client name in that order. A throw on the
// way destroys the stream through its owner, so no half-opened connection reaches the caller.
Task<std::unique_ptr<CacheConnection>> open_steps(TunnelTarget target, CacheAuth auth, CacheTimers timers) {
  auto reached = tunnels::connect_through_tunnel(*target.manager, target.tunnel_id, target.host, target.port);
  if (auto* text = std::get_if<std::string>(&reached)) throw connection_error(*text);
  auto local = std::move(std::get<ssm::LocalStream>(reached));
  const bool ip = is_ip_address(target.host);
  if (!ip && !is_dns_name(target.host)) throw request_error(texts::kBadHost);
  auto config = ssm::build_tls_client_config();
  if (auto* text = std::get_if<std::string>(&config)) throw connection_error(*text);

  auto ex = co_await asio::this_coro::executor;
  // release() gives up the LocalStream's hold on the descriptor, leaving the asio socket as its
  // one owner.
  CacheConnection::StreamPtr stream(
      new CacheConnection::Stream(std::get<std::shared_ptr<ssl::context>>(std::move(config)), adopt(ex, local.release())));
  // SNI carries DNS names, not IP literals, so it is left out for an address. The certificate is
  // still checked against the host by the callback set next.
  if (!ip && SSL_set_tlsext_host_name(stream->tls.native_handle(), target.host.c_str()) != 1) {
    throw connection_error(tls_error_text(false));
  }
  // Has to be in place before the handshake, since that is when the callback runs.
  stream->tls.set_verify_callback(ssl::host_name_verification(target.host));
  boost::system::error_code ec;
  co_await stream->tls.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    // Nothing came back at all: the tunnel's far end could not reach the cache (refused, reset,
    // or closed at once), which says nothing about the cache's encryption.
    if (BIO_number_read(SSL_get_rbio(stream->tls.native_handle())) == 0) throw connection_error(texts::kCacheUnreachable);
    throw connection_error(tls_error_text(is_untrusted_chain(SSL_get_verify_result(stream->tls.native_handle()))));
  }

  auto connection = std::make_unique<CacheConnection>(std::move(stream), timers);
  const std::string signed_out = aws::sign_in_text(auth.config.profile, aws::SsoTokenState::Unknown);
  if (!auth.config.credentials) throw request_error(signed_out);
  std::optional<aws::Credentials> credentials;
  std::exception_ptr credentials_failure;
  // The exception is kept so that credential_failure_text can turn it into a sentence below; when
  // it gives none, the sign-in text is used.
  try {
    credentials = co_await auth.config.credentials->credentials();
  } catch (const std::exception&) {
    credentials_failure = std::current_exception();
  }
  if (!credentials) {
    throw request_error(aws::credential_failure_text(credentials_failure, auth.config.profile).value_or(signed_out));
  }
  auto token = iam_auth_token(auth.cache_name, auth.user_id, auth.serverless, auth.region, *credentials,
                              timers.clock->wall_now());
  bool rejected = false;
  // A lost connection keeps its own error. Any other CacheError from AUTH becomes a Permission
  // error naming the user id.
  try {
    Command command{"AUTH", auth.user_id, std::move(token)};
    co_await connection->send_read(std::move(command));
  } catch (const CacheError& e) {
    if (e.kind() == CacheErrorKind::Connection) throw;
    rejected = true;
  }
  if (rejected) throw CacheError(CacheErrorKind::Permission, fmt::format(fmt::runtime(texts::kIamRejected), auth.user_id));
  try {
    Command command{"CLIENT", "SETNAME", "calderix"};
    co_await connection->send_read(std::move(command));
  } catch (const CacheError&) {
    // The name only helps the cache's operators; a refusal or silence does not matter here
    // (silence has marked the connection broken, so the next send says so).
  }
  co_return connection;
}

}  // namespace

std::string tls_error_text(bool untrusted_certificate) {
  return untrusted_certificate ? texts::kCertificateUntrusted : texts::kHandshakeFailed;
}

// Stream is incomplete in the header, so the delete has to be compiled here, where its destructor
// is known.
void CacheConnection::StreamDeleter::operator()(Stream* stream) const { delete stream; }

CacheConnection::CacheConnection(StreamPtr stream, CacheTimers timers)
    : stream_(std::move(stream)), timers_(timers) {
  buffer_.reserve(kReadRoom);
  // A new connection counts as used at the moment it opened, so last_use() is meaningful before
  // the first command.
  opened_at_ = last_use_ = timers_.clock->steady_now();
}

CacheConnection::~CacheConnection() = default;

Task<std::vector<RespValue>> CacheConnection::send_pipeline(std::vector<Command> commands, Guard guard,
                                                            std::string refusal) {
  for (const auto& command : commands) {
    if (!guard(command)) throw request_error(std::move(refusal));
  }
  // An empty batch succeeds without touching the stream, even when the connection is already
  // broken.
  if (commands.empty()) co_return std::vector<RespValue>{};
  if (broken_) throw connection_error(texts::kLost);
  std::string out;
  for (const auto& command : commands) out += encode_command(command);
  boost::system::error_code ec;
  const auto written =
      co_await asio::async_write(stream_->tls, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
  if (ec || written == 0) {
    // Part of the batch may have gone out, so later commands could no longer be matched to their
    // replies.
    broken_ = true;
    throw connection_error(texts::kLost);
  }
  // Set after the write and before the replies, so a command that times out has still moved
  // last_use_ forward.
  last_use_ = timers_.clock->steady_now();
  auto reading = read_replies(commands.size());
  auto replies = co_await with_timeout(std::move(reading), timers_.reply);
  if (!replies) {
    // The late reply may still arrive. If the connection were used again, the next command would
    // take that old reply as its own.
    broken_ = true;
    throw connection_error(texts::kReplyTimeout).mark_unanswered();
  }
  co_return std::move(*replies);
}

Task<RespValue> CacheConnection::send_command(Command command, Guard guard, std::string refusal) {
  std::vector<Command> one;
  one.push_back(std::move(command));
  auto replies = co_await send_pipeline(std::move(one), guard, std::move(refusal));
  if (replies.empty()) throw connection_error(texts::kNoReply);
  if (const auto* error = as_error(replies.front())) throw cache_error_reply(error->text);
  co_return std::move(replies.front());
}

// Not a coroutine itself: the command and refusal text move into send_command's frame, so the
// returned task refers to nothing local here.
Task<RespValue> CacheConnection::send_read(Command command) {
  return send_command(std::move(command), &is_read_command, texts::kReadOnlyRefusal);
}

Task<std::vector<RespValue>> CacheConnection::send_reads(std::vector<Command> commands) {
  return send_pipeline(std::move(commands), &is_read_command, texts::kReadOnlyRefusal);
}

// Reads strictly one after another, as the calls share one buffer. A failure part way discards the
// replies already gathered.
Task<std::vector<RespValue>> CacheConnection::read_replies(std::size_t count) {
  std::vector<RespValue> replies;
  replies.reserve(count);
  while (replies.size() < count) replies.push_back(co_await read_reply());
  co_return replies;
}

// Alternates between parsing what is buffered and reading more, so replies that arrived together
// are handed out one per call without another read.
Task<RespValue> CacheConnection::read_reply() {
  for (;;) {
    std::string_view view(buffer_);
    view.remove_prefix(buffer_start_);
    auto outcome = reader_.parse(view);
    // parse shortens view by what it consumed: with 100 bytes held from offset 0 and 40 consumed,
    // view has 60 left and the offset becomes 40. The offset is updated before the outcome is
    // looked at, so it is right on every path below.
    buffer_start_ = buffer_.size() - view.size();
    if (buffer_start_ == buffer_.size()) {
      buffer_.clear();
      buffer_start_ = 0;
    }
    if (auto* value = std::get_if<RespValue>(&outcome)) co_return std::move(*value);
    if (auto* failure = std::get_if<std::string>(&outcome)) {
      // After a reply that cannot be parsed there is no known place where the next one starts, so
      // reading cannot resume.
      broken_ = true;
      throw connection_error(std::move(*failure));
    }
    // More bytes are needed. Consumed ones are dropped first, so the buffer does not keep growing
    // by data already handed out.
    if (buffer_start_ > 0) {
      buffer_.erase(0, buffer_start_);
      buffer_start_ = 0;
    }
    const auto held = buffer_.size();
    // The room grows with what is held: with 0 bytes held it is 16384, with 20000 held the buffer
    // doubles to 40000. A long reply thus needs fewer rounds of resizing.
    buffer_.resize(held + std::max(kReadRoom, held));
    boost::system::error_code ec;
    const auto n = co_await stream_->tls.async_read_some(asio::buffer(buffer_.data() + held, buffer_.size() - held),
                                                         asio::redirect_error(asio::use_awaitable, ec));
    // Cuts off the unused room before any error is looked at; left in, its zero bytes would later
    // be parsed as reply data.
    buffer_.resize(held + n);
    // Tested ahead of the general failure below, which would mark the connection broken on a mere
    // timeout.
    if (ec == asio::error::operation_aborted && n == 0) {
      // A deadline cancelled the wait: nothing is lost and the connection stays usable.
      throw boost::system::system_error(ec);
    }
    if (ec || n == 0) {
      broken_ = true;
      throw connection_error(texts::kClosed);
    }
  }
}

// Leaves broken_ alone when the limit passes, unlike send_pipeline: a reply that comes late is
// simply the next one read.
Task<std::optional<RespValue>> CacheConnection::read_reply_within(std::chrono::steady_clock::duration limit) {
  if (broken_) throw connection_error(texts::kLost);
  co_return co_await with_timeout(read_reply(), limit);
}

// The answer stays in the stream, so it has to be read before send_pipeline is used again, or that
// would take it for its own first reply.
Task<void> CacheConnection::send_without_reply(Command command) {
  if (!is_read_command(command)) throw request_error(texts::kReadOnlyRefusal);
  if (broken_) throw connection_error(texts::kLost);
  const auto out = encode_command(command);
  boost::system::error_code ec;
  const auto written =
      co_await asio::async_write(stream_->tls, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
  if (ec || written == 0) {
    broken_ = true;
    throw connection_error(texts::kLost);
  }
  last_use_ = timers_.clock->steady_now();
}

// The limit spans everything from the tunnel to CLIENT SETNAME; AUTH and SETNAME are also held to
// timers.reply inside send_pipeline.
Task<std::unique_ptr<CacheConnection>> open_connection(TunnelTarget target, CacheAuth auth, CacheTimers timers) {
  const auto limit = timers.open;
  auto opening = open_steps(std::move(target), std::move(auth), timers);
  auto opened = co_await with_timeout(std::move(opening), limit);
  if (!opened) throw connection_error(texts::kOpenTimeout);
  co_return std::move(*opened);
}

}  // namespace calderix::valkey
