/*
 * Runs one write from request to result: it builds the plan, sends it under the session's
 * connection lock, reads the reply into a sentence, hands a row to the audit sink and then returns
 * or throws. The write switch gates sending, is restarted by a reply that is not an error, and is
 * turned off when the connection fails or the outcome is unknown. A CacheError after the plan is
 * built is carried as a value rather than thrown at once, so the audit step still runs.
 */
#include "valkey/write_command.hpp"

#include "activity/activity_log.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/session_connection.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

bool write_tunnel_running(const ValkeySession& session) {
  return session.target.manager && tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id);
}

// Drops a connection that cannot be trusted for a write and opens one when the slot is empty.
Task<void> ready_write_connection(ValkeySession& session, const CacheTimers& timers) {
  const auto now = timers.clock->steady_now();
  if (session.connection && (session.connection->broken() || now - session.connection->opened_at() >= timers.max_age)) {
    session.connection.reset();
  }
  if (session.connection && now - session.connection->last_use() > kWriteProbeAfter) {
    bool lost = false;
    try {
      Command ping{"PING"};
      // The reply is ignored because only reachability matters. An error of another kind, such as
      // a refused PING, still proves the link works, so the connection is kept.
      co_await session.connection->send_read(std::move(ping));
    } catch (const CacheError& e) {
      lost = e.kind() == CacheErrorKind::Connection;
    }
    if (lost) session.connection.reset();
  }
  if (!session.connection) co_await open_session_connection(session, timers);
}

struct Sent {
  std::optional<RespValue> reply;
  std::optional<CacheError> failure;
};

Task<Sent> send_write(ValkeySession& session, const CacheTimers& timers, const WritePlan& plan) {
  // Held until the coroutine ends, so the switch check, the probe, the send and the reset below
  // act on one connection without another holder of this lock in between.
  auto held = co_await session.connection_lock.lock();
  Sent sent;
  try {
    check_writes_allowed(session, timers);
    if (!write_tunnel_running(session)) {
      set_write_switch(session, false, timers);
      throw connection_error(texts::kTunnelStoppedWritesOff);
    }
    co_await ready_write_connection(session, timers);
    if (session.connection->broken()) throw connection_error(texts::kLost);
    std::vector<RespValue> replies;
    bool uncertain = false;
    try {
      std::vector<Command> one{plan.arguments};
      replies = co_await session.connection->send_pipeline(std::move(one), &is_typed_write, texts::kTypedWritesOnly);
    } catch (const CacheError& e) {
      // Other kinds pass through as they are. A connection failure at this point leaves open
      // whether the cache applied the command, so it becomes Uncertain and is not retried, since a
      // second PUBLISH or XADD would take effect twice.
      if (e.kind() != CacheErrorKind::Connection) throw;
      uncertain = true;
    }
    if (uncertain || replies.empty()) throw CacheError(CacheErrorKind::Uncertain, texts::kWriteUncertain);
    if (const auto* error = as_error(replies.back())) throw cache_error_reply(error->text);
    restart_write_idle(session, timers);
    sent.reply = std::move(replies.back());
  } catch (const CacheError& e) {
    sent.failure = e;
  }
  if (sent.failure && (sent.failure->kind() == CacheErrorKind::Connection ||
                       sent.failure->kind() == CacheErrorKind::Uncertain)) {
    session.connection.reset();
    set_write_switch(session, false, timers);
  }
  co_return sent;
}

}  // namespace

AuditSink activity_log_sink() {
  return [](activity::ActivityLogEntry row) { activity::spawn_activity_log_insert(std::move(row)); };
}

Task<WriteResult> valkey_write(ValkeyState& state, std::string session_id, WriteOp op, AuditSink audit) {
  auto session = state.get(session_id);
  const auto& timers = state.timers();
  // A request error thrown here leaves before anything is sent or audited.
  const auto plan = build_write_plan(op);
  auto sent = co_await send_write(*session, timers, plan);

  WriteResult result;
  WriteOutcome outcome{"success", std::nullopt};
  std::optional<CacheError> failure = std::move(sent.failure);
  if (!failure) {
    try {
      auto reply = summarize_write_reply(plan, *sent.reply);
      result.reply = std::move(reply.sentence);
      result.count = reply.count;
      result.id = std::move(reply.id);
    } catch (const CacheError& e) {
      // A reply saying nothing was written, such as nil for a conditional SET, is handled from
      // here on like a failed send.
      failure = e;
    }
  }
  if (failure) {
    const bool permission = failure->kind() == CacheErrorKind::Permission;
    failure = CacheError(failure->kind(), map_write_error_text(plan, permission, failure->what()));
    outcome.status = failure->kind() == CacheErrorKind::Uncertain ? "unknown" : "failed";
    outcome.error = failure->what();
  }
  // Must come before the throw below, or failed and unknown writes would leave no row.
  if (audit) {
    audit(write_audit_entry(session->identity.cache_arn, session->identity.cache_name, session->identity.user_id, plan,
                            outcome, activity::activity_timestamp(timers.clock->wall_now())));
  }
  if (failure) throw *failure;
  result.command = describe_write(plan);
  const auto status = write_switch_status(*session, timers);
  result.writesEnabled = status.writesEnabled;
  result.writesOffInMs = status.writesOffInMs;
  co_return result;
}

}  // namespace calderix::valkey
