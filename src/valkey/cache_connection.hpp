// One TLS connection to a cache, carried over a stream of a running tunnel and authenticated
// as an ElastiCache user with a fresh IAM token. Commands are checked by a guard before
// anything is written, pipelined in one write, and their replies read in order within one
// deadline. Any failure of the transport or of the reply reader marks the connection broken
// for good, since replies are matched to commands only by order; whoever holds it then drops
// it. Used by one task at a time (the session's connection lock, or a live monitor's task).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aws/config/sdk_config.hpp"
#include "core/runtime.hpp"
#include "valkey/cache_timers.hpp"
#include "valkey/resp.hpp"

namespace calderix::tunnels {
class TunnelManager;
}

namespace calderix::valkey {

using Command = std::vector<std::string>;
using Guard = bool (*)(const Command&);

// Where the cache is reached: a running tunnel and the destination it forwards to.
struct TunnelTarget {
  std::string tunnel_id;
  std::string host;  // also the TLS server name
  tunnels::TunnelManager* manager = nullptr;
  std::uint16_t port = 0;
};

// Who the connection authenticates as.
struct CacheAuth {
  std::string cache_name;  // replication group id or serverless cache name
  std::string user_id;
  std::string region;
  aws::SdkConfig config;  // its credentials sign the IAM token
  bool serverless = false;
};

class CacheConnection {
 public:
  struct Stream;  // the TLS stream over the tunnel's socket
  struct StreamDeleter {
    void operator()(Stream* stream) const;
  };
  using StreamPtr = std::unique_ptr<Stream, StreamDeleter>;
  // stream: none only in tests of the connection's bookkeeping.
  CacheConnection(StreamPtr stream, CacheTimers timers);
  ~CacheConnection();
  CacheConnection(const CacheConnection&) = delete;
  CacheConnection& operator=(const CacheConnection&) = delete;

  // One reply per command, error replies as values. Throws CacheError: request when the guard
  // refuses any command (nothing is written), connection for everything on the wire.
  Task<std::vector<RespValue>> send_pipeline(std::vector<Command> commands, Guard guard, std::string refusal);
  // One command; an error reply becomes cache_error_reply.
  Task<RespValue> send_command(Command command, Guard guard, std::string refusal);
  // As above with the read-only guard.
  Task<RespValue> send_read(Command command);
  Task<std::vector<RespValue>> send_reads(std::vector<Command> commands);
  // One reply, reading from the stream as needed.
  Task<RespValue> read_reply();
  // One reply, or none when the limit passes first; running out of time leaves the connection
  // usable, with any part of a reply kept for the next read. Failures as read_reply.
  Task<std::optional<RespValue>> read_reply_within(std::chrono::steady_clock::duration limit);
  // Writes one command through the read-only guard without reading its reply (subscriptions
  // and their keep-alive read the answers among the pushed messages).
  Task<void> send_without_reply(Command command);

  ReplyReader& reader() { return reader_; }
  bool broken() const { return broken_; }
  void mark_broken() { broken_ = true; }
  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }
  std::chrono::steady_clock::time_point last_use() const { return last_use_; }
  void set_last_use(std::chrono::steady_clock::time_point t) { last_use_ = t; }
  const CacheTimers& timers() const { return timers_; }

 private:
  Task<std::vector<RespValue>> read_replies(std::size_t count);

  StreamPtr stream_;
  CacheTimers timers_;
  ReplyReader reader_;
  std::string buffer_;     // bytes read and not yet consumed start at buffer_start_
  std::size_t buffer_start_ = 0;
  std::chrono::steady_clock::time_point opened_at_;
  std::chrono::steady_clock::time_point last_use_;
  bool broken_ = false;
};

// Opens, authenticates and names a connection within timers.open. Throws CacheError; a stream
// that ends before the cache sent a single TLS byte is "Could not reach the cache…", not a TLS
// failure.
Task<std::unique_ptr<CacheConnection>> open_connection(TunnelTarget target, CacheAuth auth, CacheTimers timers);

// The TLS failure as the user's sentence: a certificate that does not chain to a trusted root,
// or any other handshake failure.
std::string tls_error_text(bool untrusted_certificate);

}  // namespace calderix::valkey
