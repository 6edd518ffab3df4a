// The session loop: one task per Session Manager session that alone owns the data channel and
// every piece of protocol state. It acknowledges the agent's messages and hands them over in
// sequence order, resends what the agent has not acknowledged, carries the multiplexed
// streams, keeps the channel alive and, after a break, resumes the session or starts a
// replacement until the session ends. Other tasks reach it only through the SessionHandle's
// command channel and the SessionShared record.
//
//   auto started = co_await start_ssm_session(request);          // session_start.hpp
//   auto session = launch_ssm_session(ex, request, std::move(started), notifier);
//   if (auto failure = co_await wait_for_handshake(*session.ready, 30s)) ...  // the first handshake
//   auto stream = open_session_stream(*session.handle);            // session_stream.hpp
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/mailbox.hpp"
#include "ssm/session_start.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::ssm {

// The outcome of the first handshake: none for success, else the failure text.
using Ready = Mailbox<std::optional<std::string>>;

struct LaunchedSession {
  std::shared_ptr<SessionHandle> handle;
  std::shared_ptr<Ready> ready;
};

// Starts the loop on ex for a session that start_ssm_session opened. The status starts as
// Starting; the notifier is called after every change.
LaunchedSession launch_ssm_session(asio::any_io_executor ex, StartRequest request, StartedSession started,
                                   StatusNotifier notifier);

// Waits for the first handshake: none when it completed, else the failure text (the limit's
// passing included, as "The bastion did not finish the SSM handshake in time.").
Task<std::optional<std::string>> wait_for_handshake(Ready& ready, std::chrono::milliseconds limit);

}  // namespace calderix::ssm
