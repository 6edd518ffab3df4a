/*
 * Answers a health check of a cache session and turns its write switch on or off. valkey_ping
 * reports ok, busy or lost; a lost answer switches writes off first, and ping_answer reads the
 * switch after that change. valkey_set_writes needs a running tunnel and the user's consent to
 * turn writes on, but nothing to turn them off. Both coroutines keep a reference to the state,
 * which must outlive them, and own their copy of the session id.
 */
#include "valkey/session_commands.hpp"

#include <fmt/format.h>

#include "shell/shell.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

bool tunnel_running(const ValkeySession& session) {
  return session.target.manager && tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id);
}

PingResult ping_answer(std::string status, ValkeySession& session, const CacheTimers& timers) {
  const auto writes = write_switch_status(session, timers);
  return PingResult{std::move(status), writes.writesEnabled, writes.writesOffInMs};
}

// The user's answer to a confirmation, back on the awaiting coroutine's executor.
Task<bool> confirm(Shell& shell, MessageDialog dialog) {
  auto initiation = [&shell](auto handler, MessageDialog d) {
    // Asio's awaitable handler can be moved but not copied; the shared pointer lets the dialog
    // callback be copied and still resume the one waiting coroutine.
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    shell.message_dialog(d, [shared](bool ok) {
      auto ex = asio::get_associated_executor(*shared);
      asio::post(ex, [shared, ok] { (*shared)(ok); });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(bool)>(initiation, asio::use_awaitable,
                                                                                      std::move(dialog));
}

}  // namespace

Task<PingResult> valkey_ping(ValkeyState& state, std::string session_id) {
  auto session = state.get(session_id);
  const auto& timers = state.timers();
  if (!tunnel_running(*session)) {
    set_write_switch(*session, false, timers);
    co_return ping_answer("lost", *session, timers);
  }
  auto held = session->connection_lock.try_lock();
  // Something else holds the connection, so the ping does not wait for it and leaves the write
  // switch alone.
  if (!held) co_return ping_answer("busy", *session, timers);
  // No connection, and the last attempt to open one could not reach the cache.
  if (!session->connection && session->open_failed) {
    set_write_switch(*session, false, timers);
    held.reset();
    co_return ping_answer("lost", *session, timers);
  }
  if (session->connection) {
    const auto last_use = session->connection->last_use();
    bool lost = false;
    try {
      Command ping{"PING"};
      co_await session->connection->send_read(std::move(ping));
    } catch (const CacheError& e) {
      // Only a connection failure counts as lost; after a CacheError of another kind the
      // connection is kept and the answer is ok.
      lost = e.kind() == CacheErrorKind::Connection;
    }
    if (lost) {
      session->connection.reset();
      set_write_switch(*session, false, timers);
      held.reset();
      co_return ping_answer("lost", *session, timers);
    }
    // Puts back the time of last use from before the ping, so these checks do not count as
    // activity.
    session->connection->set_last_use(last_use);
  }
  // With no connection and no failed attempt to open one, nothing was sent and the answer is still
  // ok.
  held.reset();
  co_return ping_answer("ok", *session, timers);
}

Task<WriteStatus> valkey_set_writes(ValkeyState& state, Shell& shell, std::string session_id, bool enabled) {
  auto session = state.get(session_id);
  const auto& timers = state.timers();
  if (!enabled) {
    set_write_switch(*session, false, timers);
    co_return write_switch_status(*session, timers);
  }
  if (!tunnel_running(*session)) throw request_error(texts::kStartTunnel);
  // When writes are already on, the user is not asked again and the switch is not set anew.
  if (auto status = write_switch_status(*session, timers); status.writesEnabled) co_return status;
  MessageDialog dialog;
  dialog.title = texts::kAllowWritesTitle;
  dialog.message = fmt::format(fmt::runtime(texts::kAllowWritesText), session->identity.cache_name,
                               session->identity.user_id);
  dialog.kind = DialogKind::Warning;
  dialog.confirm = true;
  dialog.ok_label = texts::kAllowWritesButton;
  dialog.cancel_label = texts::kCancelButton;
  // The dialog can stay open for long, so the session is let go here and looked up by its id
  // afterwards, instead of being held by the waiting coroutine.
  session.reset();
  const bool allowed = co_await confirm(shell, std::move(dialog));
  session = state.get(session_id);
  if (allowed) set_write_switch(*session, true, timers);
  co_return write_switch_status(*session, timers);
}

}  // namespace calderix::valkey
