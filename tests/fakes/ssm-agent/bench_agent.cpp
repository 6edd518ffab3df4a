// A second far end of the Session Manager data channel, in C++, for benchmarks and the one check
// that keeps it honest (tests/ssm/bench_agent_itest.cpp). It is written from the protocol
// description alone and shares no code with the client in src/ssm/: the Node agent
// (agent.mjs) models every fault, this one only the paths a benchmark runs, as fast as one
// thread allows.
//
// Usage: calderix-ssm-bench-agent --cert server.pem --key server.key --target 127.0.0.1:PORT
//                                  [--port N] [--payload BYTES] [--workers N]
// It prints "port N" once it listens, then serves wss:// on 127.0.0.1:
//   /v1/data-channel/<id>  a port session: the upgrade must carry a SigV4 Authorization header
//                          for ssmmessages or a presigned query (the signature itself is checked
//                          by the Node agent's tests), then the opening text frame with its keys
//                          in order, then agent messages: 120-byte big-endian headers, SHA-256
//                          payload digests, input sequence numbers delivered in order and each
//                          acknowledged; its own output is numbered from 0 and must be
//                          acknowledged. After the handshake (request, answer, complete) every
//                          smux stream the client opens becomes a TCP connection to the target.
//   /v1/echo               a plain WebSocket echo.
//   /v1/ping               the echo, which first pings the client ("are-you-there"), answers its
//                          pong with the text "pong:<payload>", and closes on the text "close-please".
// It writes "error: ..." lines for whatever the client got wrong and, for each session that
// ends, "session in=<messages> out=<messages> unacked=<messages> streams=<opened>". It exits
// when its standard input closes.
//
// So that the agent is not what limits a benchmark, its byte path batches: TLS runs over memory
// buffers, so everything queued goes out in one socket write and up to 256 KiB comes in per
// read; the acknowledgements for a whole read go out together; digests reuse one fetched
// SHA-256; destinations are read 256 KiB at a time, each read beside the framing of the one
// before. The per-byte work that needs no session state - unmasking and checking the digests of
// a read's worth of client frames, and framing and hashing a destination read's output
// messages - runs on worker threads (--workers, default 3; 0 keeps it on the one thread), while
// the session itself, its numbering and its order stay on one thread; with workers, each
// connection's socket is read, decrypted and cut into frames on a thread of its own (which
// unmasks and checks them with the workers while the session handles the reads before), its TLS
// records are encrypted and sent from another, and its writes to the destinations from a third
// (a loopback send carries the receiver's protocol work). OpenSSL does the TLS handshake; after
// it, a TLS 1.3 connection's records are sealed and opened here, so the two threads that decrypt
// and encrypt do not wait for each other.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using boost::system::error_code;

struct Options {
  unsigned short port = 0;
  std::string cert, key, target_host = "127.0.0.1", target_port;
  std::size_t payload = 1024;  // stream bytes per output message
  int workers = 3;             // threads for unmasking, digests and framing
};
Options options;

void report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// ---- bytes -----------------------------------------------------------------------------------
void put_u32(char* at, std::uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) at[i] = static_cast<char>(v & 0xff);
}
void put_u64(char* at, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) at[i] = static_cast<char>(v & 0xff);
}
std::uint64_t get_be(const char* at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}
std::uint32_t get_le(const char* at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}

// The 36 characters of a UUID's text form, written at `to`.
char* put_hex_id(char* to, const unsigned char* b) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *to++ = '-';
    *to++ = digits[b[i] >> 4];
    *to++ = digits[b[i] & 15];
  }
  return to;
}

// Masked client data, unmasked in place eight bytes at a time.
void unmask(char* data, std::size_t n, const char* key) {
  unsigned char wide[8];
  for (int i = 0; i < 8; ++i) wide[i] = static_cast<unsigned char>(key[i & 3]);
  std::uint64_t k;
  std::memcpy(&k, wide, 8);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, data + i, 8);
    w ^= k;
    std::memcpy(data + i, &w, 8);
  }
  for (; i < n; ++i) data[i] ^= key[i & 3];
}

// SHA-256 through OpenSSL's own functions rather than EVP, whose set-up and clean-up per call (a
// provider context freed and cleansed each time) cost most of a small message's hash. They are
// deprecated in OpenSSL 3 but kept, on the same SHA-NI code path.
class Sha256 {
 public:
  void operator()(std::string_view data, unsigned char* out) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, data.data(), data.size()) != 1 || SHA256_Final(out, &ctx) != 1) {
      std::memset(out, 0, 32);  // shows as a digest mismatch at the other end
    }
#pragma GCC diagnostic pop
  }
};
// One of each per thread: the workers hash and draw ids too.
Sha256& sha256() {
  thread_local Sha256 one;
  return one;
}

// Message ids: splitmix64 from a random seed (ids need to be unique and look random, not to be
// secret; the Mersenne Twister cost a few percent of the session thread, two draws per message).
std::uint64_t random_bits() {
  thread_local std::uint64_t state = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Where the per-byte work goes; null without workers.
asio::thread_pool* workers = nullptr;

constexpr auto kNever = asio::steady_timer::time_point::max();

awaitable<void> wait(asio::steady_timer& t);

// ---- TLS 1.3 records of the agent's own, once the handshake is done ----------------------------
// OpenSSL's one SSL object serves one thread at a time, so the session's decryption and the
// sender's encryption waited for each other. Once the handshake is done the two directions
// share nothing (RFC 8446, 5.2 and 7.3): each has its own traffic secret, key, IV and sequence
// number. The secrets come from OpenSSL's key log; the records are sealed and opened here with
// EVP's AES-GCM, each direction under its own lock.
class RecordCipher {
 public:
  RecordCipher() = default;
  RecordCipher(const RecordCipher&) = delete;
  RecordCipher& operator=(const RecordCipher&) = delete;
  ~RecordCipher() {
    EVP_CIPHER_CTX_free(ctx_);
    OPENSSL_cleanse(secret_.data(), secret_.size());
  }

  // The key and IV of `secret` (HKDF-Expand-Label with `md`); false when OpenSSL refuses.
  bool init(const EVP_MD* md, const EVP_CIPHER* cipher, const std::string& secret, bool seal) {
    md_ = md, cipher_ = cipher, seal_ = seal;
    secret_ = secret;
    const std::size_t key_length = static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher));
    unsigned char key[EVP_MAX_KEY_LENGTH];
    if (!expand_label(md, secret, "key", key, key_length) || !expand_label(md, secret, "iv", iv_, sizeof iv_)) return false;
    if (!ctx_) ctx_ = EVP_CIPHER_CTX_new();
    const bool ok = ctx_ && (seal ? EVP_EncryptInit_ex(ctx_, cipher, nullptr, key, nullptr)
                                  : EVP_DecryptInit_ex(ctx_, cipher, nullptr, key, nullptr)) == 1;
    OPENSSL_cleanse(key, sizeof key);
    seq_ = 0;
    return ok;
  }

  // A KeyUpdate: the next traffic secret (RFC 8446, 7.2), its key and IV, the sequence from 0.
  bool update() {
    std::string next(static_cast<std::size_t>(EVP_MD_get_size(md_)), '\0');
    if (!expand_label(md_, secret_, "traffic upd", reinterpret_cast<unsigned char*>(next.data()), next.size())) return false;
    OPENSSL_cleanse(secret_.data(), secret_.size());
    const bool ok = init(md_, cipher_, next, seal_);
    OPENSSL_cleanse(next.data(), next.size());
    return ok;
  }

  // One record carrying [data, data + n) (at most kMaxPlain bytes) as `type`, appended.
  bool seal(std::string& out, const char* data, std::size_t n, unsigned char type = 23) {
    const std::size_t body = n + 1 + kTag;
    const std::size_t at = out.size();
    out.resize(at + 5 + body);
    auto* h = reinterpret_cast<unsigned char*>(out.data() + at);
    h[0] = 23, h[1] = 3, h[2] = 3, h[3] = static_cast<unsigned char>(body >> 8), h[4] = static_cast<unsigned char>(body);
    unsigned char nonce[12];
    next_nonce(nonce);
    unsigned char* c = h + 5;
    int k = 0;
    bool ok = EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce) == 1 &&
              EVP_EncryptUpdate(ctx_, nullptr, &k, h, 5) == 1 &&
              EVP_EncryptUpdate(ctx_, c, &k, reinterpret_cast<const unsigned char*>(data), static_cast<int>(n)) == 1 &&
              static_cast<std::size_t>(k) == n && EVP_EncryptUpdate(ctx_, c + n, &k, &type, 1) == 1 && k == 1 &&
              EVP_EncryptFinal_ex(ctx_, c + n + 1, &k) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, kTag, c + n + 1) == 1;
    return ok;
  }

  // Opens the record whose 5-byte header is at h and whose `length` bytes follow it, the plain
  // text (with its content type and padding) to `out`, which has room for `length`. The content
  // type, with the content's length in `content`; -1 for a record that does not open.
  int open(const unsigned char* h, std::size_t length, char* out, std::size_t& content) {
    if (length < kTag + 1) return -1;
    unsigned char nonce[12];
    next_nonce(nonce);
    const std::size_t n = length - kTag;
    auto* plain = reinterpret_cast<unsigned char*>(out);
    unsigned char tag[kTag];
    std::memcpy(tag, h + 5 + n, kTag);
    int k = 0;
    if (EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce) != 1 ||
        EVP_DecryptUpdate(ctx_, nullptr, &k, h, 5) != 1 ||
        EVP_DecryptUpdate(ctx_, plain, &k, h + 5, static_cast<int>(n)) != 1 || static_cast<std::size_t>(k) != n ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, kTag, tag) != 1 || EVP_DecryptFinal_ex(ctx_, plain + n, &k) != 1)
      return -1;
    std::size_t end = n;
    while (end > 0 && plain[end - 1] == 0) --end;  // the padding
    if (end == 0) return -1;
    content = end - 1;
    return plain[end - 1];
  }

  static constexpr std::size_t kTag = 16;
  static constexpr std::size_t kMaxPlain = 16384;

 private:
  // HKDF-Expand-Label(secret, label, "", length) for a length within one block of the hash.
  static bool expand_label(const EVP_MD* md, const std::string& secret, std::string_view label, unsigned char* out,
                           std::size_t length) {
    std::string info;
    info.push_back(static_cast<char>(length >> 8));
    info.push_back(static_cast<char>(length & 0xff));
    info.push_back(static_cast<char>(6 + label.size()));
    info += "tls13 ";
    info += label;
    info.push_back(0);  // no context
    info.push_back(1);  // HKDF-Expand's first block
    unsigned char block[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (length > static_cast<std::size_t>(EVP_MD_get_size(md)) ||
        !HMAC(md, secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(info.data()),
              info.size(), block, &n))
      return false;
    std::memcpy(out, block, length);
    OPENSSL_cleanse(block, sizeof block);
    return true;
  }

  void next_nonce(unsigned char* nonce) {
    std::memcpy(nonce, iv_, 12);
    for (int i = 0; i < 8; ++i) nonce[4 + i] ^= static_cast<unsigned char>(seq_ >> (56 - 8 * i));
    ++seq_;
  }

  EVP_CIPHER_CTX* ctx_ = nullptr;
  const EVP_MD* md_ = nullptr;
  const EVP_CIPHER* cipher_ = nullptr;
  bool seal_ = false;
  std::string secret_;
  unsigned char iv_[12] = {};
  std::uint64_t seq_ = 0;
};

// ---- TLS over our own buffers on a plain socket -----------------------------------------------
// The session writes its records into one buffer and reads them from another, so the socket
// sees one write per batch of records and reads of up to 256 KiB. OpenSSL's BIOs here are two
// small ones of ours: the input one hands OpenSSL the socket's bytes where the read put them,
// the output one appends records to a string that is later swapped out whole for the socket:
// no memory BIO's copy either way. Only one task at a time writes to the socket (the
// handshake, then the upgrade's answer, then the frame writer).
// OpenSSL does the handshake; after it, a TLS 1.3 connection with an AES-GCM suite carries its
// records through the two RecordCiphers (any other goes on through OpenSSL, both locks held).
class Tls {
 public:
  Tls(tcp::socket socket, SSL_CTX* ctx) : socket_(std::move(socket)), ssl_(SSL_new(ctx)), cipher_(256 * 1024) {
    in_ = BIO_new(method());
    out_ = BIO_new(method());
    BIO_set_data(in_, this);
    BIO_set_data(out_, this);
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_app_data(ssl_, this);
    SSL_set_accept_state(ssl_);
  }
  ~Tls() {
    SSL_free(ssl_);
    OPENSSL_cleanse(client_secret_.data(), client_secret_.size());
    OPENSSL_cleanse(server_secret_.data(), server_secret_.size());
  }
  Tls(const Tls&) = delete;
  Tls& operator=(const Tls&) = delete;

  // The key log's lines for this connection: the application traffic secrets are kept.
  static void key_log(const SSL* ssl, const char* line) {
    auto* t = static_cast<Tls*>(SSL_get_app_data(ssl));
    if (!t) return;
    const std::string_view l(line);
    const auto secret_of = [&](std::string_view label, std::string& to) {
      if (!l.starts_with(label) || l.size() <= label.size() || l[label.size()] != ' ') return;
      const std::size_t space = l.rfind(' ');
      const std::string_view hex = l.substr(space + 1);
      to.clear();
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned v = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        to.push_back(static_cast<char>(v));
      }
    };
    secret_of("CLIENT_TRAFFIC_SECRET_0", t->client_secret_);
    secret_of("SERVER_TRAFFIC_SECRET_0", t->server_secret_);
  }

  tcp::socket& socket() { return socket_; }
  bool has_output() const {
    std::lock_guard hold(write_lock_);
    return !records_.empty();
  }
  std::size_t pending() const {
    std::lock_guard hold(write_lock_);
    return records_.size();
  }

  // Encrypts `plain` into records waiting to be sent.
  bool encrypt(std::string_view plain) {
    if (!own_) {
      std::scoped_lock hold(read_lock_, write_lock_);
      std::size_t written = 0;
      return plain.empty() || SSL_write_ex(ssl_, plain.data(), plain.size(), &written) == 1;
    }
    std::lock_guard hold(write_lock_);
    return seal_locked(plain);
  }

  // Encrypts each piece in order, then moves every record waiting (those a read wrote too) to
  // `to`, whatever it held dropped: what the sender thread does with a batch. Through OpenSSL the
  // locks are taken per 64 KiB, so that the session's decryption is not held up behind a whole
  // batch.
  bool encrypt_all(const std::vector<std::string>& pieces, std::string& to) {
    constexpr std::size_t kPiece = 64 * 1024;
    bool ok = true;
    if (own_) {
      std::lock_guard hold(write_lock_);
      for (const std::string& plain : pieces) ok = ok && seal_locked(plain);
      to.clear();
      to.swap(records_);
      return ok;
    }
    for (const std::string& plain : pieces) {
      for (std::size_t at = 0; ok && at < plain.size(); at += kPiece) {
        std::scoped_lock hold(read_lock_, write_lock_);
        std::size_t written = 0;
        ok = SSL_write_ex(ssl_, plain.data() + at, std::min(kPiece, plain.size() - at), &written) == 1;
      }
    }
    std::lock_guard hold(write_lock_);
    to.clear();
    to.swap(records_);
    return ok;
  }

  // The records waiting to be sent, moved to `to` (whatever it held is dropped).
  void take_output(std::string& to) {
    std::lock_guard hold(write_lock_);
    to.clear();
    to.swap(records_);
  }

  // Sends the waiting records.
  awaitable<bool> flush(std::string& scratch) {
    take_output(scratch);
    if (scratch.empty()) co_return true;
    error_code ec;
    co_await asio::async_write(socket_, asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  // Runs before any other task uses the connection; after it, the records are ours where they can be.
  awaitable<bool> handshake() {
    std::string scratch;
    for (;;) {
      const int done = SSL_do_handshake(ssl_);
      if (!co_await flush(scratch)) co_return false;
      if (done == 1) break;
      if (SSL_get_error(ssl_, done) != SSL_ERROR_WANT_READ || !co_await receive()) co_return false;
    }
    take_over_records();
    co_return true;
  }

  // Decrypts every whole record that has arrived into `to`; false once the peer has closed the
  // session or sent something that is not TLS.
  bool decrypt(boost::beast::flat_buffer& to) {
    if (own_) {
      std::lock_guard hold(read_lock_);
      return open_locked(to);
    }
    std::scoped_lock hold(read_lock_, write_lock_);
    for (;;) {
      // Room for every record in hand at once (the plain text is never longer), so the buffer
      // is not asked again and again for a little more.
      const std::size_t room = (cipher_end_ - cipher_at_) + 16 * 1024;
      auto* at = static_cast<char*>(to.prepare(room).data());
      std::size_t got = 0;
      int error = SSL_ERROR_NONE;
      while (got < room) {
        std::size_t n = 0;
        if (SSL_read_ex(ssl_, at + got, room - got, &n) != 1) {
          error = SSL_get_error(ssl_, 0);
          break;
        }
        got += n;
      }
      to.commit(got);
      if (error == SSL_ERROR_NONE) continue;
      ERR_clear_error();
      return error == SSL_ERROR_WANT_READ;
    }
  }

  // Where the next socket read goes. OpenSSL only asks for more once it has read all there was;
  // whatever is left goes first. OpenSSL reads [cipher_at_, cipher_end_) only, under the lock:
  // the socket reads past it.
  std::size_t input_end() {
    std::lock_guard hold(read_lock_);
    if (cipher_at_ > 0) {
      std::memmove(cipher_.data(), cipher_.data() + cipher_at_, cipher_end_ - cipher_at_);
      cipher_end_ -= cipher_at_;
      cipher_at_ = 0;
    }
    return cipher_end_;
  }

  // What receive (below) does, from a thread of its own on the socket's descriptor (non-blocking:
  // poll waits).
  bool receive_here() {
    const std::size_t end = input_end();
    if (end == cipher_.size()) return false;
    const int fd = socket_.native_handle();
    for (;;) {
      const ssize_t n = ::recv(fd, cipher_.data() + end, cipher_.size() - end, MSG_DONTWAIT);
      if (n > 0) {
        std::lock_guard hold(read_lock_);
        cipher_end_ += static_cast<std::size_t>(n);
        return true;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 100);
      if ((p.revents & (POLLERR | POLLNVAL)) != 0) return false;
    }
  }

  // Up to 256 KiB more from the socket; false when it has closed.
  awaitable<bool> receive() {
    const std::size_t end = input_end();
    if (end == cipher_.size()) co_return false;
    error_code ec;
    const std::size_t n = co_await socket_.async_read_some(
        asio::buffer(cipher_.data() + end, cipher_.size() - end), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    std::lock_guard hold(read_lock_);
    cipher_end_ += n;
    co_return true;
  }

 private:
  // After the handshake: TLS 1.3 with an AES-GCM suite, both secrets logged, nothing of the
  // client's held inside OpenSSL and nothing of ours still to be written by it.
  void take_over_records() {
    if (SSL_version(ssl_) != TLS1_3_VERSION || SSL_has_pending(ssl_) || client_secret_.empty() ||
        server_secret_.empty())
      return;
    const SSL_CIPHER* suite = SSL_get_current_cipher(ssl_);
    const EVP_MD* md = nullptr;
    const EVP_CIPHER* cipher = nullptr;
    switch (suite ? SSL_CIPHER_get_protocol_id(suite) : 0) {
      case 0x1301: md = EVP_sha256(), cipher = EVP_aes_128_gcm(); break;
      case 0x1302: md = EVP_sha384(), cipher = EVP_aes_256_gcm(); break;
      default: return;
    }
    std::scoped_lock hold(read_lock_, write_lock_);
    if (!records_.empty()) return;
    if (!reader_.init(md, cipher, client_secret_, false) || !writer_.init(md, cipher, server_secret_, true)) return;
    own_ = true;
  }

  bool seal_locked(std::string_view plain) {
    // The client asked for our key to change too: it changes before our next record.
    if (update_asked_.exchange(false)) {
      static constexpr char kKeyUpdate[] = {24, 0, 0, 1, 0};  // update_not_requested
      if (!writer_.seal(records_, kKeyUpdate, sizeof kKeyUpdate, 22) || !writer_.update()) return false;
    }
    for (std::size_t at = 0; at < plain.size(); at += RecordCipher::kMaxPlain) {
      if (!writer_.seal(records_, plain.data() + at, std::min(RecordCipher::kMaxPlain, plain.size() - at))) return false;
    }
    return true;
  }

  bool open_locked(boost::beast::flat_buffer& to) {
    const std::size_t have = cipher_end_ - cipher_at_;
    auto* out = static_cast<char*>(to.prepare(have).data());
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
      const std::size_t left = cipher_end_ - cipher_at_;
      if (left < 5) break;
      const auto* h = reinterpret_cast<const unsigned char*>(cipher_.data() + cipher_at_);
      const std::size_t length = (static_cast<std::size_t>(h[3]) << 8) | h[4];
      if (h[0] != 23 || length > RecordCipher::kMaxPlain + 256) {
        ok = false;
        break;
      }
      if (left < 5 + length) break;
      std::size_t content = 0;
      const int type = reader_.open(h, length, out + got, content);
      cipher_at_ += 5 + length;
      if (type == 22 && content == 5 && out[got] == 24 && out[got + 1] == 0 && out[got + 2] == 0 && out[got + 3] == 1 &&
          (out[got + 4] == 0 || out[got + 4] == 1)) {
        // A KeyUpdate alone in its record: what follows is under the client's next key.
        if (out[got + 4] == 1) update_asked_.store(true);
        if (!reader_.update()) {
          ok = false;
          break;
        }
        continue;
      }
      if (type != 23) {  // the client's alert (its close), a handshake message we do not take, or a bad record
        ok = false;
        break;
      }
      got += content;
    }
    to.commit(got);
    return ok;
  }

  static int read_input(BIO* bio, char* out, std::size_t n, std::size_t* got) {
    Tls& t = *static_cast<Tls*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const std::size_t k = std::min(n, t.cipher_end_ - t.cipher_at_);
    *got = k;
    if (k == 0) {
      BIO_set_retry_read(bio);  // not the end: more is read from the socket
      return 0;
    }
    std::memcpy(out, t.cipher_.data() + t.cipher_at_, k);
    t.cipher_at_ += k;
    return 1;
  }
  static int write_output(BIO* bio, const char* data, std::size_t n, std::size_t* put) {
    static_cast<Tls*>(BIO_get_data(bio))->records_.append(data, n);
    *put = n;
    return 1;
  }
  static long control(BIO* bio, int cmd, long, void*) {
    if (cmd == BIO_CTRL_FLUSH) return 1;
    if (cmd == BIO_CTRL_PENDING) {
      const Tls* t = static_cast<const Tls*>(BIO_get_data(bio));
      return t && bio == t->in_ ? static_cast<long>(t->cipher_end_ - t->cipher_at_) : 0;
    }
    return 0;
  }
  static int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
  }
  // One method for both BIOs: OpenSSL only reads from in_ and only writes to out_.
  static BIO_METHOD* method() {
    static BIO_METHOD* m = [] {
      BIO_METHOD* b = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "agent records");
      BIO_meth_set_read_ex(b, read_input);
      BIO_meth_set_write_ex(b, write_output);
      BIO_meth_set_ctrl(b, control);
      BIO_meth_set_create(b, create);
      return b;
    }();
    return m;
  }

  tcp::socket socket_;
  SSL* ssl_;
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
  std::vector<char> cipher_;               // socket reads; OpenSSL reads [cipher_at_, cipher_end_)
  std::size_t cipher_at_ = 0, cipher_end_ = 0;
  std::string records_;                    // what OpenSSL wrote, not yet taken for the socket
  std::string client_secret_, server_secret_;  // from the key log, for the records after the handshake
  bool own_ = false;                       // set once, by the handshake, before the session's threads start
  RecordCipher reader_, writer_;
  std::atomic<bool> update_asked_{false};  // a KeyUpdate of the client's asked for ours
  // The read lock holds cipher_ and reader_, the write lock records_ and writer_. OpenSSL's one
  // connection serves both directions, so before the handshake ends, and on a connection whose
  // records stay OpenSSL's, both are held for it.
  mutable std::mutex read_lock_;
  mutable std::mutex write_lock_;
};

// All of [data, data + n) on a non-blocking socket, from a thread of its own: a full send buffer
// is waited out with poll. False once the socket has failed or been shut down.
bool send_all(int fd, const char* data, std::size_t n) {
  for (std::size_t at = 0; at < n;) {
    const ssize_t k = ::send(fd, data + at, n - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      at += static_cast<std::size_t>(k);
    } else if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    } else if (!(k < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// ---- frames built anywhere (no session state) ---------------------------------------------------
// An agent message's 120-byte header at h.
void agent_header(char* h, std::string_view type, std::int64_t seq, std::uint64_t flags, std::uint32_t payload_type,
                  std::string_view payload);
// The header of an unmasked WebSocket frame of n bytes at h; its length.
std::size_t frame_head(char* h, int opcode, std::size_t n);
// The output messages carrying a destination read of n bytes for stream id, each a whole
// WebSocket frame, numbered 0 (the session numbers them in order).
std::string output_frames(std::uint32_t id, const char* data, std::size_t n);
// Whether an agent message's payload length fits the frame and its digest matches.
bool digest_matches(std::string_view m);

// ---- client frames cut and made ready (no session state) ---------------------------------------
struct Frame {
  std::size_t start, at, length;  // the frame's place in the buffer, and its data's
};
// A read's whole frames, cut and made ready for the session: their data unmasked and each agent
// message's digest checked. The bytes of a frame still arriving stay with the reader.
struct Cut {
  boost::beast::flat_buffer bytes;
  std::vector<Frame> frames;
  std::vector<char> checked;  // per frame: 0 not checked, 1 the digest matches, 2 it does not
  std::string problem;        // what was wrong with the frame after the last one, if anything
};
// The whole frames in [p, p + have) appended to frames; the bytes they take. A frame the client
// had no right to send ends the cut, with problem saying why.
std::size_t cut_frames(const char* p, std::size_t have, std::vector<Frame>& frames, std::string& problem);
// Unmasks the frames and, when agent, checks the digest of each whole binary message, on the
// calling thread alone or, with workers and many frames, on them as well; returns when all is done.
void prepare_frames(char* p, const std::vector<Frame>& frames, std::vector<char>& checked, bool agent);

// ---- one WebSocket connection, server side -----------------------------------------------------
class Peer : public std::enable_shared_from_this<Peer> {
 public:
  Peer(tcp::socket socket, SSL_CTX* tls)
      : tls_(std::move(socket), tls), ex_(tls_.socket().get_executor()), wake_(ex_, kNever), out_room_(ex_, kNever),
        dest_room_(ex_, kNever) {}

  awaitable<void> serve();

 private:
  struct Stream {
    explicit Stream(asio::any_io_executor ex) : socket(ex), wake(ex, kNever) {}
    tcp::socket socket;
    asio::steady_timer wake;
    std::string out, sending;
    bool connected = false, failed = false, fin = false, gone = false;
    bool sending_now = false;  // a send from the destinations' sender thread is under way
    bool waiting = false;      // its writer waits on wake for bytes (once per message otherwise)
  };

  awaitable<bool> upgrade();
  awaitable<bool> more_plain();
  // With workers, on the reader thread: reads, decrypts, cuts and prepares ahead of the session.
  void read_ahead(std::shared_ptr<Peer> self);
  awaitable<void> read_frames();
  // With a reader: the next read it has cut and prepared, into cut; false once there is none.
  awaitable<bool> next_cut(Cut& cut);
  // The frames of a cut in order, on the session's thread; false once the connection has ended.
  bool handle_frames(const char* p, const Cut& cut);
  awaitable<void> write_frames();
  awaitable<bool> send_records(const std::vector<std::string>& batch);
  void on_frame(int opcode, std::string_view data);
  void on_text(std::string_view text);
  void on_agent_message(std::string_view frame);
  void acknowledge(std::string_view m, std::int64_t seq);
  void deliver(std::uint32_t payload_type, std::string_view payload);
  void on_smux(std::string_view bytes);
  void open_stream(std::uint32_t id);
  awaitable<void> stream_reader(std::uint32_t id, std::shared_ptr<Stream> s);
  awaitable<void> stream_writer(std::shared_ptr<Stream> s);
  void close_stream(std::uint32_t id, bool send_fin);

  void frame(int opcode, std::string_view data);
  void frame(int opcode, std::string_view head, std::string_view body);
  void send_message(std::string_view type, std::int64_t seq, std::uint64_t flags, std::uint32_t payload_type,
                    std::string_view payload);
  void send_output(std::uint32_t payload_type, std::string_view payload);
  void send_stream_bytes(std::string_view bytes);
  // Numbers output_frames' messages and queues them.
  void queue_outputs(std::string& block);
  void problem(const std::string& text) { report("error: " + text); }
  void finish();
  void drop_streams();
  std::size_t dest_queued() const;
  // Output not yet handed to the socket's writer: frames, plaintext and records.
  std::size_t queued_output() const { return out_.size() + plain_bytes_ + tls_.pending(); }
  // With workers: text moved to the end of plain_ (when there is any), and counted.
  void queue_plain(std::string& text) {
    if (text.empty()) return;
    plain_bytes_ += text.size();
    plain_.push_back(std::move(text));
    text.clear();
  }

  Tls tls_;
  asio::any_io_executor ex_;
  boost::beast::flat_buffer in_;  // plaintext from the client
  std::string out_;  // frames to send
  // With workers: the plaintext of the next batch in order (out_ is moved here before each
  // block of output messages) and the blocks' size; the sender thread encrypts it.
  std::vector<std::string> plain_;
  std::size_t plain_bytes_ = 0;
  std::string sending_;  // records being sent
  asio::steady_timer wake_, out_room_, dest_room_;
  // The frame writer waits on wake_: a frame queued meanwhile wakes it. Cancelling a timer nobody
  // waits on costs a lock and a search, once per acknowledgement.
  bool writer_waiting_ = false;
  void wake_writer() {
    if (writer_waiting_) wake_.cancel();
  }
  bool closing_ = false, closed_ = false, echo_ = false, opened_ = false, pinging_ = false;
  std::string message_;  // a fragmented message being joined
  int message_opcode_ = 0;

  // port session
  enum class Handshake { None, Sent, Done } handshake_ = Handshake::None;
  std::int64_t out_seq_ = 0, in_expected_ = 0;
  // Output not yet acknowledged: a flag per message from first_unacked_ on.
  std::deque<bool> acked_;
  std::int64_t first_unacked_ = 0;
  std::size_t unacked_ = 0;
  std::map<std::int64_t, std::pair<std::uint32_t, std::string>> early_;
  // The smux frame being read: its header so far, then what is left of its data.
  char smux_head_[8] = {};
  std::size_t smux_have_ = 0, smux_left_ = 0;
  std::uint32_t smux_id_ = 0;
  int smux_command_ = 0;
  std::unordered_map<std::uint32_t, std::shared_ptr<Stream>> streams_;
  std::uint64_t in_count_ = 0, opened_streams_ = 0;
  bool ended_ = false;
  char digest_checked_ = 0;  // for the frame being handled: 1 its digest matched, 2 it did not
  std::optional<asio::thread_pool> sender_;  // with workers: the thread that sends the records
  // With workers: the thread that writes to the destinations (a loopback send carries the
  // receiver's work, which so leaves the session's thread).
  std::optional<asio::thread_pool> dest_sender_;
  bool sending_now_ = false;
  // With workers: the thread that reads the socket and decrypts, a little ahead of the session
  // (it so leaves the session's thread), and what it has decrypted for it.
  std::optional<asio::thread_pool> reader_;
  bool reading_ahead_ = false;
  std::mutex ahead_lock_;
  std::condition_variable ahead_room_;
  std::deque<Cut> ahead_;  // at most kAhead
  boost::beast::flat_buffer carry_;  // the reader's: a frame still arriving, and what follows it
  bool ahead_done_ = false, ahead_stop_ = false;
  asio::steady_timer ahead_ready_{ex_, kNever};  // cancelled on the session's thread for each
};

constexpr std::size_t kOutHigh = 4 << 20, kOutLow = 1 << 20;
constexpr std::size_t kDestHigh = 16 << 20, kDestLow = 4 << 20;
constexpr std::size_t kLargestMessage = 16 << 20;
constexpr std::size_t kDestRead = 256 * 1024, kSmuxData = 32 * 1024;
constexpr std::size_t kAhead = 2;  // decrypted reads the reader keeps ready

// The timers below never expire: they are signals, and cancel() wakes every waiter at once.
awaitable<void> wait(asio::steady_timer& t) {
  error_code ec;
  co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

awaitable<void> Peer::serve() {
  auto self = shared_from_this();
  error_code ec;
  tls_.socket().set_option(tcp::no_delay(true), ec);
  if (!co_await tls_.handshake()) co_return;
  if (!co_await upgrade()) co_return;
  if (workers) {
    sender_.emplace(1);
    dest_sender_.emplace(1);
    reader_.emplace(1);
    reading_ahead_ = true;
    carry_ = std::move(in_);  // what came after the upgrade request, cut by the reader first
    in_ = boost::beast::flat_buffer();
    asio::post(*reader_, [self]() mutable {
      auto me = std::move(self);
      Peer* peer = me.get();
      peer->read_ahead(std::move(me));
    });
  }
  asio::co_spawn(ex_, [self]() -> awaitable<void> { co_await self->write_frames(); }, asio::detached);
  co_await read_frames();
  finish();
}

// Reads, decrypts and cuts the client's frames a little ahead of the session, and unmasks and
// checks them (with the workers) meanwhile, so that the session's thread only handles them. Its
// last act is to hand self back to the session's thread, so the Peer (and this thread's pool) is
// never destroyed here.
void Peer::read_ahead(std::shared_ptr<Peer> self) {
  bool ok = true;
  while (ok) {
    {
      std::unique_lock hold(ahead_lock_);
      ahead_room_.wait(hold, [this] { return ahead_.size() < kAhead || ahead_stop_; });
      if (ahead_stop_) break;
    }
    const std::size_t before = carry_.size();
    ok = tls_.decrypt(carry_);
    if (ok && carry_.size() == before) {
      ok = tls_.receive_here();
      if (ok) continue;
    }
    Cut cut;
    const std::size_t used =
        cut_frames(static_cast<const char*>(carry_.data().data()), carry_.size(), cut.frames, cut.problem);
    if (cut.frames.empty() && cut.problem.empty()) {
      if (ok) continue;  // no whole frame yet
    } else {
      // The cut takes the buffer; what follows its frames starts the next one.
      cut.bytes = std::move(carry_);
      carry_ = boost::beast::flat_buffer();
      const std::size_t rest = cut.bytes.size() - used;
      std::memcpy(carry_.prepare(rest).data(), static_cast<const char*>(cut.bytes.data().data()) + used, rest);
      carry_.commit(rest);
      // Whether the opening frame has come is the session's to know: every binary frame of a
      // port session is checked, and one before the opening frame is refused there anyway.
      prepare_frames(static_cast<char*>(cut.bytes.data().data()), cut.frames, cut.checked, !echo_);
      if (!cut.problem.empty()) ok = false;
    }
    {
      std::lock_guard hold(ahead_lock_);
      if (!cut.frames.empty() || !cut.problem.empty()) ahead_.push_back(std::move(cut));
      if (!ok) ahead_done_ = true;
    }
    asio::post(ex_, [self] { self->ahead_ready_.cancel(); });
  }
  {
    std::lock_guard hold(ahead_lock_);
    ahead_done_ = true;
  }
  asio::post(ex_, [self = std::move(self)] { self->ahead_ready_.cancel(); });
}

awaitable<bool> Peer::next_cut(Cut& cut) {
  for (;;) {
    bool got = false, done = false;
    {
      std::lock_guard hold(ahead_lock_);
      if (!ahead_.empty()) {
        cut = std::move(ahead_.front());
        ahead_.pop_front();
        got = true;
      }
      done = ahead_done_;
    }
    if (got) {
      ahead_room_.notify_one();
      if (tls_.has_output()) wake_.cancel();  // the session had something to say (a ticket, a key update)
      co_return true;
    }
    if (done || closed_) co_return false;
    ahead_ready_.expires_at(kNever);
    co_await wait(ahead_ready_);
  }
}

// More plaintext from the client into in_, when there is no reader (the upgrade, or no workers);
// false when the connection has ended.
awaitable<bool> Peer::more_plain() {
  for (;;) {
    const std::size_t before = in_.size();
    const bool ok = tls_.decrypt(in_);
    if (tls_.has_output()) wake_.cancel();  // the session had something to say (a ticket, a key update)
    if (!ok) co_return false;
    if (in_.size() > before) co_return true;
    if (!co_await tls_.receive()) co_return false;
  }
}

// The HTTP upgrade, answered by hand.
awaitable<bool> Peer::upgrade() {
  http::request_parser<http::empty_body> parser;
  while (!parser.is_done()) {
    error_code ec;
    in_.consume(parser.put(in_.data(), ec));
    if (ec == http::error::need_more) {
      if (!co_await more_plain()) co_return false;
    } else if (ec) {
      co_return false;
    }
  }
  const auto& req = parser.get();
  const std::string target(req.target());
  const std::string path = target.substr(0, target.find('?'));
  const std::string key(req[http::field::sec_websocket_key]);
  std::string scratch;
  auto refuse = [&](const char* status) -> awaitable<bool> {
    tls_.encrypt(std::string("HTTP/1.1 ") + status + "\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    co_await tls_.flush(scratch);
    co_return false;
  };
  if (key.empty() || !boost::beast::iequals(req[http::field::upgrade], "websocket")) co_return co_await refuse("400 Bad Request");
  if (path == "/v1/echo" || path == "/v1/ping") {
    echo_ = true;
    pinging_ = path == "/v1/ping";
  } else if (path.rfind("/v1/data-channel/", 0) == 0) {
    const std::string authorization(req[http::field::authorization]);
    const bool signed_header = authorization.rfind("AWS4-HMAC-SHA256 ", 0) == 0 &&
                               authorization.find("/ssmmessages/aws4_request") != std::string::npos;
    const bool presigned = target.find("X-Amz-Signature=") != std::string::npos &&
                           target.find("%2Fssmmessages%2Faws4_request") != std::string::npos;
    if (!signed_header && !presigned) co_return co_await refuse("403 Forbidden");
  } else {
    co_return co_await refuse("404 Not Found");
  }
  const std::string source = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  unsigned char accept[64];
  EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + std::string(reinterpret_cast<char*>(accept)) + "\r\n\r\n";
  if (!tls_.encrypt(answer) || !co_await tls_.flush(scratch)) co_return false;
  if (pinging_) frame(0x9, "are-you-there");
  co_return true;
}

// Frames from the client: masked, possibly fragmented; pings answered, a close returned. With
// a reader they come cut and prepared (read_ahead); without, a read's whole frames are unmasked
// and checked here, then handled in order.
awaitable<void> Peer::read_frames() {
  Cut cut;
  while (!closed_) {
    if (reading_ahead_) {
      if (!co_await next_cut(cut)) co_return;
      if (!handle_frames(static_cast<const char*>(cut.bytes.data().data()), cut)) co_return;
    } else {
      cut.frames.clear();
      cut.problem.clear();
      auto* p = static_cast<char*>(in_.data().data());
      const std::size_t used = cut_frames(p, in_.size(), cut.frames, cut.problem);
      prepare_frames(p, cut.frames, cut.checked, opened_ && !echo_);
      if (!handle_frames(p, cut)) co_return;
      in_.consume(used);
    }
    // While the destinations are far behind, the client waits.
    while (!closed_ && dest_queued() > kDestHigh) co_await wait(dest_room_);
    if (closed_ || (!reading_ahead_ && !co_await more_plain())) co_return;
  }
}

bool Peer::handle_frames(const char* p, const Cut& cut) {
  for (std::size_t i = 0; i < cut.frames.size(); ++i) {
    const Frame& f = cut.frames[i];
    const auto b0 = static_cast<unsigned char>(p[f.start]);
    const int opcode = b0 & 0x0f;
    const bool fin = (b0 & 0x80) != 0;
    const std::string_view bytes(p + f.at, f.length);
    digest_checked_ = cut.checked[i];
    if (opcode >= 8) {
      on_frame(opcode, bytes);
    } else if (opcode == 0) {
      message_.append(bytes);
      if (message_.size() > kLargestMessage) {
        problem("a message past the size limit");
        return false;
      }
      if (fin) {
        on_frame(message_opcode_, message_);
        message_.clear();
      }
    } else if (!fin) {
      message_opcode_ = opcode;
      message_.assign(bytes);
    } else {
      on_frame(opcode, bytes);
    }
    digest_checked_ = 0;
    if (closed_) return false;
  }
  if (!cut.problem.empty()) {
    problem(cut.problem);
    return false;
  }
  return true;
}

std::size_t cut_frames(const char* p, std::size_t have, std::vector<Frame>& frames, std::string& problem) {
  std::size_t used = 0;
  while (have - used >= 2) {
    const char* f = p + used;
    const auto b1 = static_cast<unsigned char>(f[1]);
    std::size_t at = 2;
    std::uint64_t length = b1 & 0x7f;
    if (length == 126) {
      if (have - used < 4) break;
      length = get_be(f + 2, 2);
      at = 4;
    } else if (length == 127) {
      if (have - used < 10) break;
      length = get_be(f + 2, 8);
      at = 10;
    }
    if (!(b1 & 0x80)) {
      problem = "an unmasked frame from the client";
      break;
    }
    if (length > kLargestMessage) {
      problem = "a frame of " + std::to_string(length) + " bytes";
      break;
    }
    if (have - used < at + 4 + length) break;
    frames.push_back({used, used + at + 4, static_cast<std::size_t>(length)});
    used += at + 4 + static_cast<std::size_t>(length);
  }
  return used;
}

void prepare_frames(char* p, const std::vector<Frame>& frames, std::vector<char>& checked, bool agent) {
  checked.assign(frames.size(), 0);
  auto prepare = [p, &frames, &checked, agent](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      char* data = p + frames[i].at;
      unmask(data, frames[i].length, data - 4);
      if (agent && static_cast<unsigned char>(p[frames[i].start]) == 0x82) {
        checked[i] = digest_matches(std::string_view(data, frames[i].length)) ? 1 : 2;
      }
    }
  };
  if (!workers || frames.size() < 16) return prepare(0, frames.size());
  // One share per worker and one for this thread, all at once; this thread waits for them all,
  // so they may refer to its locals.
  const std::size_t shares = std::min<std::size_t>(static_cast<std::size_t>(options.workers) + 1, frames.size() / 8);
  std::latch done(static_cast<std::ptrdiff_t>(shares - 1));
  for (std::size_t k = 1; k < shares; ++k) {
    const std::size_t from = frames.size() * k / shares, to = frames.size() * (k + 1) / shares;
    asio::post(workers->get_executor(), [&prepare, &done, from, to] {
      prepare(from, to);
      done.count_down();
    });
  }
  prepare(0, frames.size() / shares);
  done.wait();
}

// Everything queued since the last write goes out in one socket write.
awaitable<void> Peer::write_frames() {
  auto self = shared_from_this();
  error_code ec;
  std::vector<std::string> batch;
  while (!closed_) {
    if (out_.empty() && plain_.empty() && !tls_.has_output()) {
      if (closing_) break;
      writer_waiting_ = true;
      co_await wait(wake_);
      writer_waiting_ = false;
      continue;
    }
    if (sender_) {
      // Encrypted on the sender thread, while this one goes on decrypting and handling input.
      queue_plain(out_);
      batch.clear();
      batch.swap(plain_);
      plain_bytes_ = 0;
    } else {
      if (!tls_.encrypt(out_)) break;
      out_.clear();
      tls_.take_output(sending_);
    }
    out_room_.cancel();
    if (!co_await send_records(batch)) break;
    // The readers that found the queue full while the records were encrypted and sent (the
    // records in hand count as queued output) look again now: the writer may find nothing
    // more to send and wait for them, which would wait for it in turn.
    out_room_.cancel();
  }
  if (!closed_) {
    error_code ignored;
    tls_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }
  finish();
}

// The records in sending_, sent; with workers, the batch's plaintext is first encrypted into it,
// both on the connection's own sender thread: on loopback a send also runs the receiving side's
// protocol work, which so leaves the session's thread. The socket stays non-blocking (it is Asio's); a full send buffer is waited out with
// poll. Only this thread closes the socket, and not while a send is under way (finish() then
// shuts it down, which ends the send, and the close follows here).
awaitable<bool> Peer::send_records(const std::vector<std::string>& batch) {
  if (!sender_) {
    error_code ec;
    co_await asio::async_write(tls_.socket(), asio::buffer(sending_), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }
  const int fd = tls_.socket().native_handle();
  sending_now_ = true;
  const bool ok = co_await asio::co_spawn(
      sender_->get_executor(),
      [this, fd, &batch]() -> awaitable<bool> {
        if (!tls_.encrypt_all(batch, sending_)) co_return false;
        co_return send_all(fd, sending_.data(), sending_.size());
      },
      asio::use_awaitable);
  sending_now_ = false;
  if (closed_ && !reading_ahead_) {
    error_code ignored;
    tls_.socket().close(ignored);
  }
  co_return ok;
}

void Peer::finish() {
  if (closed_) return;
  closed_ = true;
  error_code ignored;
  if (reading_ahead_) {
    // The reader polls the descriptor: it is shut down (which ends the reader's poll and any
    // send under way) and closed with the Peer.
    {
      std::lock_guard hold(ahead_lock_);
      ahead_stop_ = true;
    }
    ahead_room_.notify_one();
    tls_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  } else if (sending_now_) {
    tls_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  } else {
    tls_.socket().close(ignored);
  }
  wake_.cancel();
  out_room_.cancel();
  dest_room_.cancel();
  drop_streams();
  if (!echo_ && opened_) {
    report("session in=" + std::to_string(in_count_) + " out=" + std::to_string(out_seq_) +
           " unacked=" + std::to_string(unacked_) + " streams=" + std::to_string(opened_streams_));
  }
}

void Peer::drop_streams() {
  error_code ignored;
  for (auto& [id, s] : streams_) {
    s->gone = true;
    if (s->sending_now) {
      s->socket.shutdown(tcp::socket::shutdown_both, ignored);  // the writer closes it after
    } else {
      s->socket.close(ignored);
    }
    s->wake.cancel();
  }
  streams_.clear();
  dest_room_.cancel();
}

void Peer::frame(int opcode, std::string_view data) { frame(opcode, {}, data); }

// One unmasked frame of head and body, added to what the writer sends next.
void Peer::frame(int opcode, std::string_view head, std::string_view body) {
  if (closed_ || closing_) return;
  char h[10];
  out_.append(h, frame_head(h, opcode, head.size() + body.size()));
  out_.append(head);
  out_.append(body);
  wake_writer();
}

void Peer::on_frame(int opcode, std::string_view data) {
  switch (opcode) {
    case 0x8:  // close: answered, then the connection ends
      frame(0x8, data.substr(0, std::min<std::size_t>(data.size(), 2)));
      closing_ = true;
      return;
    case 0x9:
      frame(0xA, data);
      return;
    case 0xA:
      if (pinging_) frame(0x1, "pong:" + std::string(data));
      return;
    case 0x1:
    case 0x2:
      if (pinging_ && opcode == 0x1 && data == "close-please") {
        frame(0x8, {});
        closing_ = true;
        return;
      }
      if (echo_) return frame(opcode, data);
      if (opcode == 0x1) return on_text(data);
      if (!opened_) return problem("a binary frame before the opening frame");
      return on_agent_message(data);
    default:
      problem("frame opcode " + std::to_string(opcode));
  }
}

// The opening frame: its keys in this order, then the handshake request.
void Peer::on_text(std::string_view text) {
  if (opened_) return problem("a text frame after the opening frame");
  std::size_t last = 0;
  for (const char* key : {"\"ClientId\":", "\"ClientVersion\":", "\"MessageSchemaVersion\":", "\"RequestId\":",
                          "\"TokenValue\":"}) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos || at < last) return problem("opening frame " + std::string(text));
    last = at;
  }
  opened_ = true;
  handshake_ = Handshake::Sent;
  const std::string request =
      "{\"AgentVersion\":\"3.3.0.0\",\"RequestedClientActions\":[{\"ActionType\":\"SessionType\","
      "\"ActionParameters\":{\"SessionType\":\"Port\",\"Properties\":{\"portNumber\":\"" + options.target_port +
      "\",\"host\":\"" + options.target_host + "\"}}}]}";
  send_output(5, request);
}

// Header fields as the wire has them: big-endian, the id's halves swapped.
void Peer::send_message(std::string_view type, std::int64_t seq, std::uint64_t flags, std::uint32_t payload_type,
                        std::string_view payload) {
  std::array<char, 120> h;
  agent_header(h.data(), type, seq, flags, payload_type, payload);
  frame(0x2, std::string_view(h.data(), h.size()), payload);
}

void agent_header(char* h, std::string_view type, std::int64_t seq, std::uint64_t flags, std::uint32_t payload_type,
                  std::string_view payload) {
  put_u32(h, 116);
  std::memset(h + 4, ' ', 32);
  std::memcpy(h + 4, type.data(), std::min<std::size_t>(type.size(), 32));
  put_u32(h + 36, 1);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  put_u64(h + 40, static_cast<std::uint64_t>(ms));
  put_u64(h + 48, static_cast<std::uint64_t>(seq));
  put_u64(h + 56, flags);
  const std::uint64_t a = random_bits(), b = random_bits();
  std::memcpy(h + 64, &a, 8);
  std::memcpy(h + 72, &b, 8);
  h[72 + 6] = static_cast<char>((h[72 + 6] & 0x0f) | 0x40);  // version 4 (byte 6 of the id)
  h[64] = static_cast<char>((h[64] & 0x3f) | 0x80);          // variant (byte 8 of the id)
  sha256()(payload, reinterpret_cast<unsigned char*>(h + 80));
  put_u32(h + 112, payload_type);
  put_u32(h + 116, static_cast<std::uint32_t>(payload.size()));
}

std::size_t frame_head(char* h, int opcode, std::size_t n) {
  h[0] = static_cast<char>(0x80 | opcode);
  if (n < 126) {
    h[1] = static_cast<char>(n);
    return 2;
  }
  if (n < 65536) {
    h[1] = 126;
    h[2] = static_cast<char>(n >> 8);
    h[3] = static_cast<char>(n & 0xff);
    return 4;
  }
  h[1] = 127;
  put_u64(h + 2, n);
  return 10;
}

std::string output_frames(std::uint32_t id, const char* data, std::size_t n) {
  // The smux frames go into a buffer each thread keeps: still in cache when they are cut up.
  thread_local std::string frames;
  frames.clear();
  frames.reserve(n + n / kSmuxData * 8 + 8);
  for (std::size_t at = 0; at < n; at += kSmuxData) {
    const std::size_t piece = std::min(kSmuxData, n - at);
    const char head[8] = {1, 2, static_cast<char>(piece & 0xff), static_cast<char>(piece >> 8),
                          static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff),
                          static_cast<char>((id >> 16) & 0xff), static_cast<char>(id >> 24)};
    frames.append(head, 8);
    frames.append(data + at, piece);
  }
  std::string out;
  out.reserve(frames.size() + (frames.size() / options.payload + 1) * 134);
  for (std::size_t at = 0; at < frames.size(); at += options.payload) {
    const std::string_view payload = std::string_view(frames).substr(at, options.payload);
    char ws[10];
    out.append(ws, frame_head(ws, 0x2, 120 + payload.size()));
    char h[120];
    agent_header(h, "output_stream_data", 0, 0, 1, payload);
    out.append(h, sizeof h);
    out.append(payload);
  }
  return out;
}

bool digest_matches(std::string_view m) {
  if (m.size() < 120 || get_be(m.data() + 116, 4) + 120 != m.size()) return false;
  unsigned char digest[32];
  sha256()(m.substr(120), digest);
  return std::memcmp(digest, m.data() + 80, 32) == 0;
}

void Peer::queue_outputs(std::string& block) {
  if (closed_ || closing_) return;
  for (std::size_t at = 0; at < block.size();) {
    const auto b1 = static_cast<unsigned char>(block[at + 1]);
    std::size_t hn = 2, n = b1;
    if (b1 == 126) {
      hn = 4;
      n = get_be(block.data() + at + 2, 2);
    } else if (b1 == 127) {
      hn = 10;
      n = get_be(block.data() + at + 2, 8);
    }
    acked_.push_back(false);
    ++unacked_;
    put_u64(block.data() + at + hn + 48, static_cast<std::uint64_t>(out_seq_++));
    at += hn + n;
  }
  if (sender_) {
    // After what was queued before it, with no copy: the sender thread encrypts both.
    queue_plain(out_);
    queue_plain(block);
    wake_.cancel();
    return;
  }
  // Encrypted at once, after what was queued before it: no copy into the queue first.
  if (!tls_.encrypt(out_) || !tls_.encrypt(block)) return problem("encrypting output");
  out_.clear();
  wake_.cancel();
}

void Peer::send_output(std::uint32_t payload_type, std::string_view payload) {
  acked_.push_back(false);
  ++unacked_;
  send_message("output_stream_data", out_seq_++, 0, payload_type, payload);
}

void Peer::send_stream_bytes(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += options.payload) send_output(1, bytes.substr(at, options.payload));
}

// The acknowledgement of input message m, built in place.
void Peer::acknowledge(std::string_view m, std::int64_t seq) {
  static constexpr std::string_view kHead =
      "{\"AcknowledgedMessageType\":\"input_stream_data\",\"AcknowledgedMessageId\":\"";
  static constexpr std::string_view kNumber = "\",\"AcknowledgedMessageSequenceNumber\":";
  static constexpr std::string_view kTail = ",\"IsSequentialMessage\":true}";
  char text[kHead.size() + 36 + kNumber.size() + 20 + kTail.size()];
  char* at = std::copy(kHead.begin(), kHead.end(), text);
  unsigned char id[16];
  std::memcpy(id, m.data() + 72, 8);
  std::memcpy(id + 8, m.data() + 64, 8);
  at = put_hex_id(at, id);
  at = std::copy(kNumber.begin(), kNumber.end(), at);
  at = std::to_chars(at, text + sizeof text, seq).ptr;
  at = std::copy(kTail.begin(), kTail.end(), at);
  send_message("acknowledge", 0, 3, 0, std::string_view(text, static_cast<std::size_t>(at - text)));
}

void Peer::on_agent_message(std::string_view m) {
  if (m.size() < 120) return problem("a message of " + std::to_string(m.size()) + " bytes");
  if (get_be(m.data(), 4) != 116) return problem("header length " + std::to_string(get_be(m.data(), 4)));
  const std::uint64_t length = get_be(m.data() + 116, 4);
  if (120 + length != m.size()) return problem("payload length " + std::to_string(length) + " in " + std::to_string(m.size()));
  const std::string_view payload = m.substr(120);
  if (digest_checked_ == 2 || (digest_checked_ == 0 && !digest_matches(m))) return problem("payload digest");
  if (get_be(m.data() + 36, 4) != 1) return problem("schema version");
  std::string_view type = m.substr(4, 32);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\0')) type.remove_suffix(1);
  const auto seq = static_cast<std::int64_t>(get_be(m.data() + 48, 8));
  const std::uint64_t flags = get_be(m.data() + 56, 8);
  const auto payload_type = static_cast<std::uint32_t>(get_be(m.data() + 112, 4));
  if (type == "input_stream_data") {
    if (flags != 0) problem("input_stream_data with flags " + std::to_string(flags));
    acknowledge(m, seq);
    ++in_count_;
    if (seq < in_expected_) return;  // sent again; delivered before
    if (seq > in_expected_) {
      early_.insert_or_assign(seq, std::pair{payload_type, std::string(payload)});
      return;
    }
    deliver(payload_type, payload);
    ++in_expected_;
    for (auto it = early_.find(in_expected_); it != early_.end(); it = early_.find(in_expected_)) {
      auto [t, bytes] = std::move(it->second);
      early_.erase(it);
      deliver(t, bytes);
      ++in_expected_;
    }
  } else if (type == "acknowledge") {
    if (seq != 0 || flags != 3 || payload_type != 0) problem("acknowledge header");
    // Compact, its keys in this order: the id's text, the number, the type, true.
    static constexpr std::string_view kIdKey = "{\"AcknowledgedMessageId\":\"";
    static constexpr std::string_view kNumberKey = "\",\"AcknowledgedMessageSequenceNumber\":";
    static constexpr std::string_view kRest =
        ",\"AcknowledgedMessageType\":\"output_stream_data\",\"IsSequentialMessage\":true}";
    constexpr std::size_t kNumber = kIdKey.size() + 36 + kNumberKey.size();
    std::int64_t acked = -1;
    const bool laid_out = payload.size() > kNumber + kRest.size() && payload.starts_with(kIdKey) &&
                          payload.substr(kIdKey.size() + 36, kNumberKey.size()) == kNumberKey && payload.ends_with(kRest);
    const char* end = payload.data() + payload.size() - kRest.size();
    if (!laid_out || std::from_chars(payload.data() + kNumber, end, acked).ptr != end) {
      return problem("acknowledge " + std::string(payload));
    }
    if (acked < 0 || acked >= out_seq_) return problem("acknowledge of " + std::to_string(acked) + ", never sent");
    if (acked < first_unacked_) return;  // acknowledged before
    auto flag = acked_.begin() + (acked - first_unacked_);
    if (!*flag) {
      *flag = true;
      --unacked_;
    }
    while (!acked_.empty() && acked_.front()) {
      acked_.pop_front();
      ++first_unacked_;
    }
  } else {
    problem("message type " + std::string(type) + " from the client");
  }
}

void Peer::deliver(std::uint32_t payload_type, std::string_view payload) {
  switch (payload_type) {
    case 1:
      if (handshake_ != Handshake::Done) return problem("stream data before the handshake");
      return on_smux(payload);
    case 6:
      if (handshake_ != Handshake::Sent) return problem("a second handshake answer");
      if (payload.find("\"ClientVersion\":") != 1 || payload.find("\"Errors\":[]") == std::string_view::npos ||
          payload.find("\"ActionStatus\":1") == std::string_view::npos) {
        return problem("handshake answer " + std::string(payload));
      }
      handshake_ = Handshake::Done;
      send_output(7, "{\"HandshakeTimeToComplete\":1000000,\"CustomerMessage\":\"\"}");
      return;
    case 10:
      if (payload.size() >= 4 && get_be(payload.data(), 4) == 2) {
        ended_ = true;
        drop_streams();
        frame(0x8, {});
        closing_ = true;
      }
      return;
    default:
      problem("payload type " + std::to_string(payload_type) + " from the client");
  }
}

// Frames back to back; a frame (its header too) may be split across messages. Data goes
// straight to its stream as it arrives.
void Peer::on_smux(std::string_view bytes) {
  while (!bytes.empty()) {
    if (smux_left_ > 0) {
      const std::size_t n = std::min(smux_left_, bytes.size());
      if (smux_command_ == 2) {
        if (const auto it = streams_.find(smux_id_); it != streams_.end()) {
          it->second->out.append(bytes.substr(0, n));
          if (it->second->waiting) it->second->wake.cancel();
        }
      }
      smux_left_ -= n;
      bytes.remove_prefix(n);
      continue;
    }
    const std::size_t n = std::min(sizeof smux_head_ - smux_have_, bytes.size());
    std::memcpy(smux_head_ + smux_have_, bytes.data(), n);
    smux_have_ += n;
    bytes.remove_prefix(n);
    if (smux_have_ < sizeof smux_head_) return;
    smux_have_ = 0;
    if (smux_head_[0] != 1) {
      problem("smux version " + std::to_string(static_cast<int>(smux_head_[0])));
      return;
    }
    smux_command_ = smux_head_[1];
    smux_left_ = get_le(smux_head_ + 2, 2);
    smux_id_ = get_le(smux_head_ + 4, 4);
    if (smux_command_ == 0) {
      open_stream(smux_id_);
    } else if (smux_command_ == 1) {
      close_stream(smux_id_, false);
    } else if (smux_command_ != 2) {
      problem("smux command " + std::to_string(smux_command_));
    }
  }
}

std::size_t Peer::dest_queued() const {
  std::size_t n = 0;
  for (const auto& [id, s] : streams_) n += s->out.size() + s->sending.size();
  return n;
}

void Peer::open_stream(std::uint32_t id) {
  auto s = std::make_shared<Stream>(ex_);
  streams_[id] = s;
  ++opened_streams_;
  auto self = shared_from_this();
  asio::co_spawn(ex_, [self, id, s]() -> awaitable<void> { co_await self->stream_reader(id, s); }, asio::detached);
}

void Peer::close_stream(std::uint32_t id, bool send_fin) {
  const auto it = streams_.find(id);
  if (it == streams_.end()) return;
  it->second->fin = true;  // the writer sends what is queued, then ends the destination's input
  it->second->wake.cancel();
  streams_.erase(it);
  dest_room_.cancel();
  if (send_fin) {
    const char fin[8] = {1, 1, 0, 0, static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff),
                         static_cast<char>((id >> 16) & 0xff), static_cast<char>(id >> 24)};
    send_stream_bytes(std::string_view(fin, 8));
  }
}

// From the destination to the client: up to 256 KiB per read, as PSH frames of at most 32 KiB,
// the frames cut into output messages.
awaitable<void> Peer::stream_reader(std::uint32_t id, std::shared_ptr<Stream> s) {
  auto self = shared_from_this();
  error_code ec;
  tcp::resolver resolver(ex_);
  const auto found = co_await resolver.async_resolve(options.target_host, options.target_port,
                                                      asio::redirect_error(asio::use_awaitable, ec));
  if (!ec) co_await asio::async_connect(s->socket, found, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || s->gone) {
    if (!closed_ && streams_.count(id)) close_stream(id, true);
    co_return;
  }
  s->socket.set_option(tcp::no_delay(true), ec);
  s->connected = true;
  asio::co_spawn(ex_, [self, s]() -> awaitable<void> { co_await self->stream_writer(s); }, asio::detached);
  if (!workers) {
    std::vector<char> data(kDestRead);
    for (;;) {
      if (queued_output() > kOutHigh) {
        while (!closed_ && queued_output() > kOutLow) co_await wait(out_room_);
      }
      if (closed_) co_return;
      const std::size_t n = co_await s->socket.async_read_some(asio::buffer(data), asio::redirect_error(asio::use_awaitable, ec));
      if (closed_) co_return;
      if (ec) break;
      std::string block = output_frames(id, data.data(), n);
      queue_outputs(block);
    }
  } else {
    // A worker frames one read while the next is read. Its frames are queued on the session's
    // thread as soon as they are made (what they carry may be what the next read waits for),
    // and the next framing starts only after that, so the order holds. The worker owns the
    // buffer it frames and the flag it sets.
    struct Framing {
      explicit Framing(const asio::any_io_executor& ex) : done(ex, kNever) {}
      bool framed = true;
      asio::steady_timer done;
    };
    auto framing = std::make_shared<Framing>(ex_);
    auto data = std::make_shared<std::vector<char>>(kDestRead);
    auto next = std::make_shared<std::vector<char>>(kDestRead);
    std::size_t n = co_await s->socket.async_read_some(asio::buffer(*data), asio::redirect_error(asio::use_awaitable, ec));
    while (!closed_ && !ec) {
      if (queued_output() > kOutHigh) {
        while (!closed_ && queued_output() > kOutLow) co_await wait(out_room_);
        if (closed_) break;
      }
      framing->framed = false;
      asio::post(workers->get_executor(), [self, id, data, n, framing] {
        std::string frames = output_frames(id, data->data(), n);
        asio::post(self->ex_, [self, framing, frames = std::move(frames)]() mutable {
          if (!self->closed_) self->queue_outputs(frames);
          framing->framed = true;
          framing->done.cancel();
        });
      });
      n = co_await s->socket.async_read_some(asio::buffer(*next), asio::redirect_error(asio::use_awaitable, ec));
      while (!framing->framed) co_await wait(framing->done);
      data.swap(next);
    }
    if (closed_) co_return;
  }
  if (streams_.count(id) && streams_[id] == s) close_stream(id, true);
}

// From the client to the destination, one write in flight.
awaitable<void> Peer::stream_writer(std::shared_ptr<Stream> s) {
  auto self = shared_from_this();
  error_code ec;
  while (!s->gone) {
    if (s->out.empty()) {
      if (s->fin) {
        s->socket.shutdown(tcp::socket::shutdown_send, ec);
        co_return;
      }
      s->waiting = true;
      co_await wait(s->wake);
      s->waiting = false;
      continue;
    }
    s->sending.swap(s->out);
    s->out.clear();
    if (dest_sender_) {
      const int fd = s->socket.native_handle();
      const char* data = s->sending.data();
      const std::size_t n = s->sending.size();
      s->sending_now = true;
      const bool ok = co_await asio::co_spawn(
          dest_sender_->get_executor(), [fd, data, n]() -> awaitable<bool> { co_return send_all(fd, data, n); },
          asio::use_awaitable);
      s->sending_now = false;
      if (s->gone) s->socket.close(ec);
      if (!ok) ec = asio::error::broken_pipe;
    } else {
      co_await asio::async_write(s->socket, asio::buffer(s->sending), asio::redirect_error(asio::use_awaitable, ec));
    }
    s->sending.clear();
    if (dest_queued() < kDestLow) dest_room_.cancel();
    if (ec) co_return;
  }
}

awaitable<void> accept_loop(tcp::acceptor& acceptor, SSL_CTX* tls) {
  for (;;) {
    error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    auto peer = std::make_shared<Peer>(std::move(socket), tls);
    asio::co_spawn(acceptor.get_executor(), [peer]() -> awaitable<void> { co_await peer->serve(); }, asio::detached);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--port") options.port = static_cast<unsigned short>(std::stoi(value));
    else if (name == "--cert") options.cert = value;
    else if (name == "--key") options.key = value;
    else if (name == "--payload") options.payload = std::stoul(value);
    else if (name == "--workers") options.workers = std::stoi(value);
    else if (name == "--target") {
      options.target_host = value.substr(0, value.rfind(':'));
      options.target_port = value.substr(value.rfind(':') + 1);
    } else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  if (options.cert.empty() || options.key.empty() || options.target_port.empty() || options.payload == 0) {
    std::fprintf(stderr, "usage: %s --cert PEM --key PEM --target HOST:PORT [--port N] [--payload BYTES] [--workers N]\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  asio::io_context io(1);
  std::optional<asio::thread_pool> pool;
  if (options.workers > 0) {
    pool.emplace(static_cast<std::size_t>(options.workers));
    workers = &*pool;
  }
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  if (tls) {
    // No session tickets (the bench never resumes), so nothing of OpenSSL's follows the handshake
    // on our side of the records; the key log gives the records' secrets.
    SSL_CTX_set_num_tickets(tls, 0);
    SSL_CTX_set_keylog_callback(tls, Tls::key_log);
  }
  if (!tls || SSL_CTX_use_certificate_chain_file(tls, options.cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls, options.key.c_str(), SSL_FILETYPE_PEM) != 1) {
    char why[256];
    ERR_error_string_n(ERR_get_error(), why, sizeof why);
    std::fprintf(stderr, "the certificate or key did not load: %s\n", why);
    return 1;
  }
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), options.port));
  report("port " + std::to_string(acceptor.local_endpoint().port()));
  asio::co_spawn(io, accept_loop(acceptor, tls), asio::detached);
  // Standard input closing ends the program.
  asio::posix::stream_descriptor input(io, ::dup(0));
  std::array<char, 256> sink;
  std::function<void(error_code, std::size_t)> on_input = [&](error_code e, std::size_t) {
    if (e) return io.stop();
    input.async_read_some(asio::buffer(sink), on_input);
  };
  input.async_read_some(asio::buffer(sink), on_input);
  io.run();
  if (pool) pool->join();
  SSL_CTX_free(tls);
  return 0;
}

// The build compiles Asio and Beast separately; this program carries its own copy.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
