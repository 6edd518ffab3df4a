/*
 * Turns a connect request into a registered session. The request is checked against the saved
 * tunnel before the configuration is loaded or a connection opened, so a refused one has nothing
 * to undo. Four read commands then go out on the new connection, and the INFO reply passes through
 * the two parsing helpers to become the server label. Only after that does ValkeyState take the
 * session and issue its id.
 */
#include "valkey/valkey_connect.hpp"

#include "core/text/white_space.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/cache_arn.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

bool is_valid_cache_user_id(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Splits on "\n" and drops a trailing "\r", since INFO ends its lines with CRLF: with prefix
// "redis_version:", the line "redis_version:7.1.0\r\n" gives "7.1.0".
std::optional<std::string> info_field(std::string_view info, std::string_view prefix) {
  while (!info.empty()) {
    const auto end = info.find('\n');
    auto line = info.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(prefix)) return std::string(trim_whitespace(line.substr(prefix.size())));
    // The last line may have no newline. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    info.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// valkey_version is tried first because Valkey also reports a redis_version for compatibility.
std::optional<std::string> server_version(std::string_view info) {
  if (auto v = info_field(info, "valkey_version:")) return "valkey " + *v;
  if (auto v = info_field(info, "redis_version:")) return "redis " + *v;
  return std::nullopt;
}

Task<ConnectResult> valkey_connect(ValkeyState& state, tunnels::TunnelManager& manager, ConnectRequest request,
                                   aws::ConfigLoader base) {
  auto found = tunnels::valkey_tunnel_target(manager, request.tunnelId);
  if (auto* text = std::get_if<std::string>(&found)) throw UserError(*text);
  const auto target = std::get<tunnels::CacheTarget>(std::move(found));
  if (request.cacheArn != target.cache_arn) throw UserError(texts::kDifferentCache);
  if (!is_valid_cache_user_id(request.userId)) throw UserError(texts::kChooseUser);
  const auto arn = parse_elasticache_arn(target.cache_arn);
  if (!arn) throw UserError(texts::kBadTunnelCache);
  const auto forwards = tunnels::running_tunnel_forwards(manager, request.tunnelId);
  if (!forwards || forwards->empty()) throw UserError(texts::kStartTunnel);
  // Only the first running forward is used, for the connection and for the reported host and port.
  const auto destination = forwards->front();

  auto loaded = co_await aws::load_sdk_config(target.profile, target.region, std::move(base));
  TunnelTarget tunnel{request.tunnelId, destination.host, &manager, destination.port};
  CacheAuth auth{arn->name, request.userId, loaded.region, std::move(loaded.config), arn->kind == "serverless"};
  auto connection = co_await open_connection(tunnel, auth, state.timers());

  // The replies are read by position below, so this order and the indexes must change together.
  std::vector<Command> checks{{"PING"}, {"ACL", "WHOAMI"}, {"DBSIZE"}, {"INFO", "server"}};
  auto replies = co_await connection->send_reads(std::move(checks));
  if (const auto* error = as_error(replies[0])) throw cache_error_reply(error->text);

  ConnectResult result;
  result.whoami = reply_as_string(replies[1]);
  result.dbsize = reply_as_integer(replies[2]);
  if (auto info = reply_as_string(replies[3])) result.server = server_version(*info);
  result.host = destination.host;
  result.port = destination.port;

  CacheIdentity identity{request.cacheArn, arn->name, request.userId};
  auto session = std::make_shared<ValkeySession>(std::move(tunnel), std::move(auth), std::move(identity),
                                                 std::move(connection));
  result.sessionId = state.register_session(std::move(session));
  co_return result;
}

}  // namespace calderix::valkey
