/*
 * Runs a scan or a single key read on a session's borrowed connection and returns the result as
 * JSON. Arguments are checked or decoded after the session lookup and before
 * with_session_connection is entered.
 */
#include "valkey/browse_commands.hpp"

#include "valkey/session_connection.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

Task<Json> valkey_scan(ValkeyState& state, ScanArgs args) {
  auto session = state.get(args.sessionId);
  auto request = check_scan_arguments(std::move(args.cursor), std::move(args.pattern), std::move(args.typeFilter),
                                      args.count);
  // The lambda holds request by reference, which works because this coroutine's frame keeps it
  // alive until the co_await finishes.
  auto page = co_await with_session_connection<ScanPage>(
      *session, state.timers(), [&request](CacheConnection& connection) { return scan_keys(connection, request); });
  co_return to_json(page);
}

Task<Json> valkey_key(ValkeyState& state, std::string session_id, KeyRequest request) {
  auto session = state.get(session_id);
  const auto key = decode_key_argument(request.key);
  std::optional<std::string> refused;
  try {
    auto detail = co_await with_session_connection<KeyDetail>(
        *session, state.timers(),
        [&key, &request](CacheConnection& connection) { return read_key(connection, key, request); });
    co_return to_json(std::move(detail));
  } catch (const CacheError& e) {
    // Failures of another kind leave unchanged; a Permission one is rethrown below with the same
    // kind and the hint appended.
    if (e.kind() != CacheErrorKind::Permission) throw;
    refused = std::string(e.what()) + texts::kKeyPermissionHint;
  }
  throw CacheError(CacheErrorKind::Permission, *refused);
}

}  // namespace calderix::valkey
