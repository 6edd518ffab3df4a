/*
 * Turns a cancel attempt into a failure sentence or none, then puts a time limit around it and
 * tells the session whether the request was delivered or got no answer in time.
 */
#include "postgres/cancel.hpp"

#include "core/errors.hpp"
#include "core/with_timeout.hpp"
#include "postgres/connect.hpp"
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

Task<std::optional<std::string>> cancel_postgres_query(const PostgresSession& session,
                                                       const PostgresTimings& timings) {
  auto token = session.client->cancel_token();
  try {
    auto socket = co_await open_route(session.route, timings);
    co_await send_cancel_request(std::move(socket), session.tls, session.host, token);
  } catch (const UserError& e) {
    // A UserError, such as the tunnel's sentence thrown by open_route, is returned as it is; wire
    // errors get one fixed sentence.
    co_return std::string(e.what());
  } catch (const WireError&) {
    co_return std::string(texts::kCancellationFailed);
  }
  co_return std::nullopt;
}

Task<void> postgres_cancel(PostgresState& state, std::string session_id) {
  auto session = state.get(session_id);
  auto outcome = co_await with_timeout(cancel_postgres_query(*session, state.timings()), state.timings().cancel);
  // Two optionals are nested: an empty outer one means the limit ran out, an empty inner one that
  // the request was delivered, and a text inside is the failure.
  if (!outcome) {
    session->tell_user_cancel(PostgresSession::UserCancel::NoAnswer);
    throw UserError(texts::kCancellationTimedOut);
  }
  if (*outcome) throw UserError(**outcome);
  session->tell_user_cancel(PostgresSession::UserCancel::Delivered);
}

}  // namespace calderix::postgres
