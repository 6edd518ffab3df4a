// TLS on a TCP socket with batched socket calls: OpenSSL works on our own buffers, and the socket
// moves whole batches. A write encrypts up to kWriteBatch bytes of plain text into records and
// sends them all in one socket write; a read takes up to kReadBatch bytes from the socket and
// decrypts every record in hand. (Asio's SSL stream makes one socket call per record of at most
// 16 KiB each way.) OpenSSL reads the socket's bytes where the socket read put them and writes
// its records straight into the buffer the socket sends from: no copy in between either way.
//
// One owner: every call runs on the same strand, one read and one write at most in flight.
// OpenSSL never touches the socket, so a read and a write may interleave on the strand. Once the
// owner settles on its strand (send_beside), the records are sent from a strand of their own,
// through a second descriptor of the same connection, while the owner's strand encrypts the next
// batch and decrypts what arrives: a loopback send carries the receiving side's protocol work
// too, and takes as long as the encryption.
//
// On TLS 1.3 the records are ours after the handshake (tls_records.hpp): then reads and writes
// share no state (directions_apart), and once the writes send beside their own strand, the
// reads may run on one strand and the writes on another, at the same time.
// Included only by the files that use it (it brings Asio's socket and OpenSSL's types).
#pragma once

#include <openssl/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/byte_buffer.hpp"
#include "core/runtime.hpp"
#include "ssm/tls_records.hpp"

namespace calderix::ssm {

// The executor under a strand (or ex itself): strands of the connection's own are made over it,
// so that its work runs beside the caller's strand and not within it.
asio::any_io_executor under_strand(const asio::any_io_executor& ex);

class TlsSocket {
 public:
  static constexpr std::size_t kWriteBatch = 256 * 1024;
  static constexpr std::size_t kReadBatch = 256 * 1024;

  // What the socket read and OpenSSL has not taken yet: raw[at, end). A socket read lands after
  // end and only then moves it, so OpenSSL never sees bytes still arriving.
  struct Incoming {
    std::unique_ptr<char[]> raw;
    std::size_t at = 0, end = 0;
  };

  // socket is connected; context holds the verification settings (its own reference is taken).
  TlsSocket(asio::ip::tcp::socket socket, SSL_CTX* context);
  ~TlsSocket();
  TlsSocket(const TlsSocket&) = delete;
  TlsSocket& operator=(const TlsSocket&) = delete;

  // The server's name: sent (unless it is an IP address) and checked against its certificate.
  // False when OpenSSL refused it.
  bool expect_host(const std::string& host);

  // The client side of the handshake; false on any failure (the socket's error, a certificate
  // that does not verify, a peer that ends the connection).
  Task<bool> handshake();
  // After a failed handshake: whether it failed because the server's certificate did not verify.
  bool certificate_refused() const;

  // Appends at least one byte of plain text to out. On the end of the stream: asio::error::eof
  // after the peer's close_notify, asio::ssl::error::stream_truncated when the connection ended
  // without one. Any other failure gives the socket's error or asio::ssl::error::unexpected_result.
  Task<boost::system::error_code> read(ByteBuffer& out);
  Task<boost::system::error_code> read(std::string& out);

  // Encrypts plain and sends it, together with any records OpenSSL has waiting (see
  // output_pending), in batches of one socket write each. One write at a time. It returns once
  // the last batch is on its way: a send that fails is told by the next write, or by drain.
  Task<boost::system::error_code> write(std::string_view plain);
  // Waits until everything written has been sent; the first send's failure, if any.
  Task<boost::system::error_code> drain();

  // From here on writes are sent beside owner, the strand every later call runs on; false when
  // the second descriptor could not be made (writes then send from owner, as before).
  bool send_beside(const asio::any_io_executor& owner);

  // Records a read produced for the peer (a key update's answer) wait for the next write. With
  // directions_apart, a write of nothing sends that answer, and any strand may ask.
  bool output_pending() const;

  // After the handshake: the connection's records are ours, and reads and writes share nothing
  // but the socket. Writes that send beside (send_beside) may then run on a strand of their own.
  bool directions_apart() const { return own_ != nullptr; }

  // The connection: connected, tunnelled through a proxy and cut through this socket. Cutting it
  // (shutdown) ends a send under way too.
  asio::ip::tcp::socket& socket() { return socket_; }

 private:
  // Reads once from the socket into OpenSSL's input; the socket's error, or eof.
  Task<boost::system::error_code> fill();
  // Sends the records OpenSSL has written so far, from this strand; the socket's error.
  Task<boost::system::error_code> send_records();
  struct Sender;
  // Hands the records written so far to the sender once its last send is done; the first failure
  // of a send.
  Task<boost::system::error_code> pass_records();
  // Until the send under way, if any, has ended.
  Task<void> wait_for_sender();

  asio::ip::tcp::socket socket_;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // reads incoming_ (owned by ssl_)
  BIO* out_ = nullptr;  // appends to records_ (owned by ssl_)
  Incoming incoming_;
  ByteBuffer records_;  // what OpenSSL wrote and nobody has sent yet
  ByteBuffer sending_;  // the one socket write in flight while there is no sender_
  std::shared_ptr<Sender> sender_;
  TrafficSecrets secrets_;            // from the key log, until the handshake is done
  std::unique_ptr<TlsRecords> own_;   // TLS 1.3 after the handshake
  boost::system::error_code own_end_;  // how the stream ended, told once the bytes before it are read
};

}  // namespace calderix::ssm
