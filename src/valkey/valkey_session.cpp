/*
 * Holds the table of open sessions and closes idle connections in the background. Registration
 * adds a session and starts the sweeper; get and close find sessions by id. The table's mutex
 * covers only lookups and changes to the map, while each connection is guarded by its session's
 * own lock.
 */
#include "valkey/valkey_session.hpp"

#include "core/runtime.hpp"
#include "core/text/base64.hpp"
#include "valkey/cache_error.hpp"
#include "ssm/agent_message.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

ValkeySession::ValkeySession(TunnelTarget target_, CacheAuth auth_, CacheIdentity identity_,
                             std::unique_ptr<CacheConnection> connection_)
    : target(std::move(target_)),
      auth(std::move(auth_)),
      identity(std::move(identity_)),
      connection(std::move(connection_)) {}

ValkeyState::ValkeyState(Runtime* runtime, CacheTimers timers) : runtime_(runtime), timers_(timers) {}

std::string ValkeyState::register_session(std::shared_ptr<ValkeySession> session) {
  std::string id;
  {
    std::lock_guard lock(table_->mu);
    if (table_->sessions.size() >= kMaxSessions) {
      // The session and its connection go when the caller's reference does.
      throw request_error(texts::kTooManySessions);
    }
    id = ssm::uuid_text(ssm::random_uuid());
    table_->sessions[id] = std::move(session);
  }
  if (runtime_) {
    // Spawned once per state. The task gets its own reference to the table instead of this, so the
    // table lives as long as the loop.
    std::call_once(sweeper_started_, [this] { runtime_->spawn("valkey sweeper", run_sweeper(table_, timers_)); });
  }
  return id;
}

std::shared_ptr<ValkeySession> ValkeyState::get(const std::string& id) const {
  std::lock_guard lock(table_->mu);
  auto it = table_->sessions.find(id);
  if (it == table_->sessions.end()) throw request_error(texts::kSessionEnded);
  return it->second;
}

void ValkeyState::close(const std::string& id) {
  std::shared_ptr<ValkeySession> removed;
  {
    std::lock_guard lock(table_->mu);
    auto it = table_->sessions.find(id);
    if (it == table_->sessions.end()) return;
    // Taking the reference out keeps the session alive for stop_session and lets its connection
    // close after the mutex is released.
    removed = std::move(it->second);
    table_->sessions.erase(it);
  }
  // The session's live views stop with it; the last reference closes its connection.
  live_.stop_session(removed.get());
}

Task<void> ValkeyState::run_sweeper(std::shared_ptr<Table> table, CacheTimers timers) {
  for (;;) {
    co_await sleep_for(timers.sweep);
    // Sweeping a copy keeps the table unlocked while connections are closed.
    std::vector<std::shared_ptr<ValkeySession>> sessions;
    {
      std::lock_guard lock(table->mu);
      for (const auto& [id, session] : table->sessions) sessions.push_back(session);
    }
    for (const auto& session : sessions) sweep_idle_connection(*session, timers);
  }
}

void sweep_idle_connection(ValkeySession& session, const CacheTimers& timers) {
  // Trying instead of waiting means one busy session cannot hold up the sweep.
  auto held = session.connection_lock.try_lock();
  if (!held || !session.connection) return;
  const auto idle = timers.clock->steady_now() - session.connection->last_use();
  // A connection idle for exactly timers.idle is kept.
  if (idle > timers.idle || session.connection->broken()) session.connection.reset();
}

std::string decode_key_argument(std::string_view text) {
  auto bytes = decode_base64_strict(text);
  // The size limits apply to the decoded bytes: "AA==" is one zero byte and passes.
  if (!bytes || bytes->empty() || bytes->size() > 65536) throw request_error(texts::kBadKey);
  return std::move(*bytes);
}

}  // namespace calderix::valkey
