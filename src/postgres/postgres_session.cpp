/*
 * Runs the shared-state side of a session: two guards, a cancel listener and the locked table of
 * sessions. The guards differ in how they refuse, as `try_permit` returns an empty one at once
 * while `take_turn` suspends until the lock is free. Closing takes a session out of the table
 * first and then aborts its driver, so commands that still hold a reference keep a valid object
 * whose connection has ended.
 */
#include "postgres/postgres_session.hpp"

#include "core/errors.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/storage.hpp"

namespace calderix::postgres {

PostgresSession::~PostgresSession() { abort_driver(); }

Task<PostgresSession::Turn> PostgresSession::take_turn() {
  co_await turn_.lock();
  co_return Turn(this);
}

PostgresSession::Permit PostgresSession::try_permit() {
  bool expected = false;
  // The exchange tests and sets the flag in one atomic step, so of two threads trying together
  // just one gets the owning guard.
  if (!permit_taken_.compare_exchange_strong(expected, true)) return Permit();
  return Permit(this);
}

void PostgresSession::abort_driver() {
  if (client) client->abort();
}

void PostgresSession::listen_for_user_cancel(CancelListener listener) {
  std::lock_guard lock(cancel_mu_);
  cancel_listener_ = std::move(listener);
}

void PostgresSession::tell_user_cancel(UserCancel what) {
  // The listener is copied under the lock and called outside it, so it may itself call
  // `listen_for_user_cancel` without deadlocking on `cancel_mu_`. A call can therefore still
  // arrive just after the listener was replaced.
  CancelListener listener;
  {
    std::lock_guard lock(cancel_mu_);
    listener = cancel_listener_;
  }
  if (listener) listener(what);
}

PostgresState::PostgresState(PostgresTimings timings, std::shared_ptr<ConnectionStore> store)
    : timings_(timings), store_(store ? std::move(store) : ConnectionStore::open(":memory:", nullptr)) {}

std::shared_ptr<PostgresState> open_postgres_state(const std::string& path, LegacySecrets* secrets,
                                                   PostgresTimings timings, std::string* why) {
  return std::make_shared<PostgresState>(timings, ConnectionStore::open(path, secrets, why));
}

SessionRef PostgresState::get(const std::string& session_id) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) throw UserError(texts::kSessionClosed);
  return it->second;
}

void PostgresState::insert(SessionRef session) {
  // Declared outside the locked block so that a replaced session, whose destructor aborts its
  // driver when this was the last reference, is destroyed after `mu_` is released.
  SessionRef replaced;
  {
    std::lock_guard lock(mu_);
    auto& slot = sessions_[session->session_id];
    replaced = std::move(slot);
    slot = std::move(session);
  }
}

void PostgresState::close(const std::string& session_id) {
  SessionRef removed;
  {
    std::lock_guard lock(mu_);
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return;
    removed = std::move(it->second);
    sessions_.erase(it);
  }
  removed->abort_driver();
}

}  // namespace calderix::postgres
