// The cache sessions of the process. A session is what connecting to one cache as one user
// through one tunnel creates: what is needed to open connections again, the slot of the one
// connection the session's commands share (behind an asynchronous one-permit lock) and the
// write switch. The pages hold only the session id. At most 16 sessions are open at once; a
// sweeper started by the first registration closes connections that are idle or broken,
// without ending their sessions.
#pragma once

#include <atomic>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "valkey/cache_connection.hpp"
#include "valkey/connection_lock.hpp"
#include "valkey/live_monitor.hpp"

namespace calderix {
class Runtime;
}

namespace calderix::valkey {

// Who and what a session is, as the connect command was given it.
struct CacheIdentity {
  std::string cache_arn;
  std::string cache_name;  // empty when the ARN does not parse
  std::string user_id;
};

class ValkeySession {
 public:
  ValkeySession(TunnelTarget target, CacheAuth auth, CacheIdentity identity,
                std::unique_ptr<CacheConnection> connection);

  const TunnelTarget target;
  const CacheAuth auth;
  const CacheIdentity identity;

  ConnectionLock connection_lock;
  std::unique_ptr<CacheConnection> connection;  // read and replaced only under connection_lock
  // The last attempt to open a connection failed on the wire; cleared by the next that opens.
  std::atomic<bool> open_failed{false};

  // The write switch (write_switch.hpp): the instant writes were turned on or last used, none
  // while they are off. f runs under the switch's own lock.
  template <class F>
  void update_writes_on(F f) {
    std::lock_guard lock(write_mu_);
    f(writes_on_);
  }

 private:
  mutable std::mutex write_mu_;
  std::optional<std::chrono::steady_clock::time_point> writes_on_;
};

class ValkeyState {
 public:
  static constexpr std::size_t kMaxSessions = 16;

  // runtime: where the sweeper runs (none: no sweeper, for tests that sweep by hand).
  explicit ValkeyState(Runtime* runtime = nullptr, CacheTimers timers = {});

  const CacheTimers& timers() const { return timers_; }
  Runtime* runtime() const { return runtime_; }
  // The live views of every session; closing a session stops its own.
  LiveRegistry& live() { return live_; }

  // The new session's id (a random UUID), or CacheError "Too many cache sessions are open.
  // Close one first." (the session handed in is dropped).
  std::string register_session(std::shared_ptr<ValkeySession> session);
  // The session, or CacheError "The cache session ended. Connect again.".
  std::shared_ptr<ValkeySession> get(const std::string& id) const;
  // An unknown id is no error.
  void close(const std::string& id);

 private:
  struct Table {
    mutable std::mutex mu;
    std::unordered_map<std::string, std::shared_ptr<ValkeySession>> sessions;
  };
  static Task<void> run_sweeper(std::shared_ptr<Table> table, CacheTimers timers);

  Runtime* runtime_;
  CacheTimers timers_;
  LiveRegistry live_;
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
  std::once_flag sweeper_started_;
};

// Closes the session's connection when it is broken or unused for longer than timers.idle;
// leaves the session alone while a command holds the connection.
void sweep_idle_connection(ValkeySession& session, const CacheTimers& timers);

// A key as the pages send it: strict Base64 of 1 to 65,536 raw bytes; else CacheError
// "The key is not valid.".
std::string decode_key_argument(std::string_view text);

}  // namespace calderix::valkey
