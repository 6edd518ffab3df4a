// The open database sessions: `PostgresSession` is one connection with what the console needs
// of it (its target, route, wire client, TLS configuration, one-query permit and metadata-work
// counter); `PostgresState` is the table of sessions by identifier. Sessions are shared: the table and every command working
// on one hold a reference, and the last reference closes the connection. The permit is only
// ever tried, never waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/async_lock.hpp"
#include "postgres/postgres_timings.hpp"
#include "postgres/wire_client.hpp"
#include "records/access_mode.hpp"

namespace calderix::tunnels {
class TunnelManager;
}

namespace calderix::postgres {

// How a session reached its server, so a cancel request can take the same way.
struct SessionRoute {
  tunnels::TunnelManager* tunnels = nullptr;  // set for a tunnel connection
  std::string tunnel_id;
  std::string host;            // the destination (and TLS server name)
  std::uint16_t port = 0;      // the destination port through a tunnel
  std::uint16_t local_port = 0;  // the loopback port of a local-port connection
};

class PostgresSession {
 public:
  std::string session_id;
  std::string target_key;
  std::string host;
  std::string database;
  std::string user;
  AccessMode mode = AccessMode::Read;
  SessionRoute route;
  std::shared_ptr<WireConnection> client;
  TlsConfig tls;
  std::atomic<std::uint64_t> metadata_work{0};

  ~PostgresSession();

  // The one-query permit, released when the guard goes.
  class Permit {
   public:
    explicit Permit(PostgresSession* owner = nullptr) : owner_(owner) {}
    Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (owner_) owner_->permit_taken_ = false;
    }
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    PostgresSession* owner_;
  };
  // The permit, or an empty guard when it is taken.
  Permit try_permit();

  // The connection's turn, for work of several round trips that no other statement may come
  // between: a read run's own transaction (BEGIN READ ONLY, the text, the check and the
  // rollback), and the catalog reads, which would otherwise be sent inside that transaction
  // (one that fails there aborts it). Held until the guard goes.
  class Turn {
   public:
    explicit Turn(PostgresSession* owner) : owner_(owner) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (owner_) owner_->turn_.unlock();
    }

   private:
    PostgresSession* owner_;
  };
  // Waits for the turn: the work holding it ends by itself (its statements are bounded by their
  // own limits, and an aborted driver fails them).
  Task<Turn> take_turn();

  // Ends the connection (the driver task stops); the session stays usable for lookups.
  void abort_driver();

  // How a user's cancel went, told to the statement that holds the permit so that it bounds its
  // own end: delivered (the statement gets the grace to stop) or no answer within the cancel
  // limit (the session is closed, as after a deadline's cancel).
  enum class UserCancel { Delivered, NoAnswer };
  using CancelListener = std::function<void(UserCancel)>;
  // The running statement listens while it holds the permit; an empty listener stops listening.
  void listen_for_user_cancel(CancelListener listener);
  // Tells the running statement, if one listens; any thread.
  void tell_user_cancel(UserCancel what);

 private:
  std::atomic<bool> permit_taken_{false};
  AsyncLock turn_;
  std::mutex cancel_mu_;
  CancelListener cancel_listener_;
};

using SessionRef = std::shared_ptr<PostgresSession>;

class ConnectionStore;

class PostgresState {
 public:
  // Without a store given, the state keeps one in memory.
  explicit PostgresState(PostgresTimings timings = {}, std::shared_ptr<ConnectionStore> store = nullptr);

  const PostgresTimings& timings() const { return timings_; }
  ConnectionStore& store() const { return *store_; }
  // Set when the store could not be opened in the data folder and lives in memory: the
  // sentence that tells the page nothing is saved this run.
  const std::optional<std::string>& storage_notice() const { return storage_notice_; }
  void set_storage_notice(std::string notice) { storage_notice_ = std::move(notice); }

  // The session, or UserError("Session closed").
  SessionRef get(const std::string& session_id) const;
  // Registers the session (one with the same identifier is replaced).
  void insert(SessionRef session);
  // Removes the session and ends its connection; nothing when there is none.
  void close(const std::string& session_id);

 private:
  PostgresTimings timings_;
  std::shared_ptr<ConnectionStore> store_;
  std::optional<std::string> storage_notice_;  // set once, before the state is shared
  mutable std::mutex mu_;
  std::unordered_map<std::string, SessionRef> sessions_;
};

class LegacySecrets;

// The state with its store opened at `path` (see ConnectionStore::open); throws UserError with the
// store's sentence, and the cause in *why when given.
std::shared_ptr<PostgresState> open_postgres_state(const std::string& path, LegacySecrets* secrets,
                                                   PostgresTimings timings = {}, std::string* why = nullptr);

}  // namespace calderix::postgres
