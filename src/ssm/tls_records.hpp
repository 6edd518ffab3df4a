// TLS 1.3 record protection in our own hands once OpenSSL has made the handshake, so that the
// two directions of one connection run apart: OpenSSL's one SSL object serves one thread at a
// time, so its decryption of what arrives and its encryption of what leaves wait for each other,
// and on a busy tunnel each direction waits for the other's turn. Here the reading side (open)
// and the writing side (seal) each hold their own key, nonce and sequence number and may run at
// the same time on two threads; the one thing they share is a key update the peer asked for,
// which the reader notes and the writer answers before its next record.
//
// Only TLS 1.3 with its three cipher suites is taken over (the others stay with OpenSSL). The
// traffic secrets come from OpenSSL's key log callback; they are kept in memory only, for as
// long as the connection, and wiped when they are replaced or the connection ends.
// Included only by tls_socket.cpp and its tests (it brings OpenSSL's types).
#pragma once

#include <openssl/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/byte_buffer.hpp"

namespace calderix::ssm {

// The two application traffic secrets of a TLS 1.3 connection, as the key log gives them.
struct TrafficSecrets {
  std::string client, server;
  ~TrafficSecrets();
  // Takes a key log line; false when it is not one of the two secrets (or not well formed).
  bool take_line(std::string_view line);
  bool complete() const { return !client.empty() && !server.empty(); }
  void wipe();
};

class TlsRecords {
 public:
  // TLS 1.3's bound for AES-GCM is about 2^24.5 full records per key; the writer changes its key
  // well before that (an injectable bound, so that tests see it happen).
  static constexpr std::uint64_t kRecordsPerKey = std::uint64_t{1} << 24;
  static constexpr std::size_t kMaxPlain = 16384;

  // The client's record layer for ssl right after its handshake, with the secrets the key log
  // gave (taken and wiped); null when the connection is not TLS 1.3 with a known suite, when a
  // secret is missing, or when OpenSSL still holds bytes it read.
  static std::unique_ptr<TlsRecords> take_over(SSL* ssl, TrafficSecrets& secrets,
                                               std::uint64_t records_per_key = kRecordsPerKey);
  ~TlsRecords();
  TlsRecords(const TlsRecords&) = delete;
  TlsRecords& operator=(const TlsRecords&) = delete;

  // The writer's. Appends plain as records to out, after a key update of ours if the peer asked
  // for one or the key has carried its bound; false on a failure of the cipher (nothing usable
  // is left in out then).
  bool seal(std::string_view plain, ByteBuffer& out);
  // Whether a key update the peer asked for waits for the writer. Any thread.
  bool answer_pending() const { return answer_wanted_.load(std::memory_order_acquire); }

  // The reader's. Opens every whole record at the front of in: what they carry for the
  // application is appended to out, and used is set to the bytes taken. More: a record is not
  // whole yet (or nothing is left); Closed: the peer's close_notify (nothing after it is read);
  // Failed: a record that does not authenticate or breaks the protocol.
  enum class Opened { More, Closed, Failed };
  Opened open(std::string_view in, std::size_t& used, ByteBuffer& out);

  struct Direction;

 private:
  TlsRecords();
  bool seal_one(std::string_view content, unsigned char type, ByteBuffer& out);
  bool update_write_key(ByteBuffer& out);
  Opened handshake_messages();

  std::unique_ptr<Direction> write_, read_;
  std::uint64_t records_per_key_ = kRecordsPerKey;
  std::string handshake_;  // the reader's: a post-handshake message not whole yet
  std::atomic<bool> answer_wanted_{false};
};

}  // namespace calderix::ssm
