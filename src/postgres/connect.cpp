/*
 * Opens an IAM-authenticated PostgreSQL session through a tunnel or a local port. rds_connect runs
 * the steps in order: check the request, get a login token from the AWS CLI, build the TLS
 * configuration, open the route and the wire connection, try a query, store the session. The
 * failures it handles become UserError sentences, and the state gets the session only after the
 * trial query. Route, host and TLS configuration stay in the session, so that a cancel request can
 * later open its own stream with open_route.
 */
#include "postgres/connect.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "core/with_timeout.hpp"
#include "postgres/connect_target.hpp"
#include "postgres/storage.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/rds_auth.hpp"
#include "postgres/rds_ca_bundle.hpp"
#include "tunnels/tunnel_streams.hpp"

namespace calderix::postgres {

namespace {

// Whether something accepts connections on the loopback port within the limit.
Task<bool> probe_local_port(std::uint16_t port, std::chrono::milliseconds limit) {
  using tcp = asio::ip::tcp;
  tcp::socket socket(co_await asio::this_coro::executor);
  // redirect_error puts a failed connect into ec instead of throwing, so a refused port is simply
  // false. The lambda refers to socket and port in this frame, which stays suspended while
  // with_timeout is awaited.
  auto connect = [&]() -> Task<bool> {
    boost::system::error_code ec;
    co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                  asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  };
  auto outcome = co_await with_timeout(connect(), limit);
  // Running out of time counts as nothing listening.
  co_return outcome && *outcome;
}

// The token from the CLI's output, or none when it is not one.
std::optional<std::string> token_of(const std::string& output) {
  if (!is_valid_utf8(output)) return std::nullopt;
  std::string token(trim_whitespace(output));
  if (token.empty() || token.find('\0') != std::string::npos) return std::nullopt;
  for (std::size_t i = 0; i < token.size();) {
    char32_t cp = 0;
    auto n = utf8_sequence(token, i, &cp);
    // A token is one unbroken word: the output "abc" with a line end gives abc, while "abc def"
    // gives none, so a message printed in place of a token is not used as one.
    if (n == 0 || is_white_space(cp)) return std::nullopt;
    i += n;
  }
  return token;
}

std::string new_session_id() { return boost::uuids::to_string(boost::uuids::random_generator()()); }

}  // namespace

Json session_info(const PostgresSession& s, const PostgresState& state) {
  const auto& notice = state.storage_notice();
  return Json{{"sessionId", s.session_id}, {"targetKey", s.target_key},
              {"mode", s.mode == AccessMode::Read ? "read" : "write"},
              {"host", s.host}, {"database", s.database}, {"user", s.user},
              {"storageNotice", notice ? Json(*notice) : Json(nullptr)}};
}

// An error that is not the server's is worded by the way taken, tunnel or local port; a server's
// error is sorted by its SQLSTATE.
std::string connect_error_text(const WireError& error, const ConnectRequest& request) {
  if (!error.is_server()) {
    if (!uses_tunnel(request)) return texts::could_not_connect_on_local_port(request.local_port, error.what());
    return "Could not connect through the tunnel: " + std::string(error.what());
  }
  const auto& state = error.server().sqlstate;
  // In PostgreSQL 28000 is an invalid authorization and 28P01 an invalid password. The sentence
  // names the route as well, since a tunnel or port that leads to another host can also end in a
  // refused login.
  if (state == "28000" || state == "28P01") {
    const std::string route = uses_tunnel(request) ? "the tunnel forwards to " + request.host
                                                   : "local port " + std::to_string(request.local_port) + " leads to " + request.host;
    return "The database rejected IAM login for '" + request.user + "'. Check that the user has the rds_iam role and that " +
           route + ".";
  }
  if (state == "3D000") return "Database '" + request.database + "' does not exist.";
  return "The database refused the connection: " + error.server().message;
}

Task<PlainSocket> open_route(const SessionRoute& route, const PostgresTimings& timings) {
  auto executor = co_await asio::this_coro::executor;
  // A null tunnels pointer is what marks a local-port route; tunnel_id, host and port are read
  // only past this line.
  if (route.tunnels == nullptr) co_return co_await connect_loopback(executor, route.local_port, timings.socket_connect);
  auto stream = tunnels::connect_through_tunnel(*route.tunnels, route.tunnel_id, route.host, route.port);
  // The variant's second alternative is a sentence for the user; otherwise release gives up the
  // stream to the new socket.
  if (stream.index() == 1) throw UserError(std::get<1>(stream));
  co_return adopt_stream(executor, std::get<0>(stream).release());
}

Task<Json> rds_connect(PostgresState& state, tunnels::TunnelManager* tunnels, ConnectRequest request) {
  const auto& timings = state.timings();
  if (auto e = validate_target_key(request.target_key)) throw UserError(*e);
  bool through_tunnel = uses_tunnel(request);
  if (auto e = validate_connect_target(request, through_tunnel)) throw UserError(*e);
  // Probed before the CLI runs, so a closed port is reported without waiting for a token. The
  // probe's connection is dropped again; the session opens its own.
  if (!through_tunnel && !co_await probe_local_port(request.local_port, timings.local_port_probe)) {
    throw UserError(texts::nothing_listening(request.local_port));
  }
  // The token is bound to the database's own host and port, not to the way there: with local port
  // 15432 leading to port 5432, it has to be requested for 5432.
  std::vector<std::string> cli_arguments = {"rds",  "generate-db-auth-token", "--hostname", request.host,
                                            "--port", std::to_string(request.port), "--username", request.user};
  auto cli = co_await run_aws_cli(std::move(cli_arguments), request.profile, request.region);
  if (!cli.output) throw UserError(cli.sentence);
  auto token = token_of(*cli.output);
  if (!token) throw UserError(texts::kInvalidToken);
  auto tls = build_rds_tls_config(rds_ca_bundle_pem());
  if (tls.index() == 1) throw UserError(std::get<1>(tls));

  SessionRoute route;
  route.host = request.host;
  if (through_tunnel) {
    if (tunnels == nullptr) throw UserError(texts::kStartTunnelFirst);
    route.tunnels = tunnels;
    route.tunnel_id = *request.tunnel_id;
    route.port = request.port;
  } else {
    route.local_port = request.local_port;
  }
  StartupSettings settings{request.user, request.database, *token};
  // Sent as a startup option, so the default is in force before the first statement.
  if (request.mode == AccessMode::Read) settings.options = "-c default_transaction_read_only=on";

  std::shared_ptr<WireConnection> client;
  try {
    std::optional<PlainSocket> socket;
    // The tunnel stream is opened before the connect limit starts to run, and start then finds
    // socket filled. For a local port socket is still empty, so opening it counts against
    // timings.connect as well.
    if (through_tunnel) socket.emplace(co_await open_route(route, timings));
    auto start = [&]() -> Task<std::shared_ptr<WireConnection>> {
      if (!socket) socket.emplace(co_await open_route(route, timings));
      co_return co_await WireConnection::open(std::move(*socket), std::get<0>(tls), request.host, settings);
    };
    auto opened = co_await with_timeout(start(), timings.connect);
    if (!opened) throw UserError(texts::kConnectionTimedOut);
    client = std::move(*opened);
  } catch (const WireError& e) {
    // Only wire errors are reworded; a UserError from open_route or from the time limit passes
    // through unchanged.
    throw UserError(connect_error_text(e, request));
  }
  // Started before the check query, as a detached task: nothing here waits for it or sees how it
  // ends.
  asio::co_spawn(client->executor(), client->run(), asio::detached);

  auto session = std::make_shared<PostgresSession>();
  session->session_id = new_session_id();
  session->target_key = request.target_key;
  session->host = request.host;
  session->database = request.database;
  session->user = request.user;
  session->mode = request.mode;
  session->route = route;
  session->client = client;
  session->tls = std::get<0>(tls);

  std::optional<QueryOutcome> checked;
  try {
    std::string check = "SELECT 1";
    // A wire error and a timeout both end the command before state.insert. The query's result is
    // not read, only that one came.
    checked = co_await with_timeout(client->simple_query(std::move(check)), timings.connect_check);
  } catch (const WireError&) {
    throw UserError(texts::kConnectionCheckFailed);
  }
  if (!checked) throw UserError(texts::kConnectionCheckTimedOut);
  // From here on postgres_cancel can find the session by its id.
  state.insert(session);
  // The page offers the connection again next time; a failure to remember it does not undo it.
  try {
    state.store().save_connection(request);
  } catch (const UserError&) {
  }
  co_return session_info(*session, state);
}

}  // namespace calderix::postgres
