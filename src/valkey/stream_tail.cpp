/*
 * Tails several streams in one background task per view. start_stream_tail checks the request,
 * registers the view and spawns run_tail, which drives Tail::run: open a connection, settle a
 * start position for each key, then loop over blocking reads. Each round puts the entries parsed
 * by read_stream_entries into the buffer and advances the positions; the next pass flushes them to
 * the sink. The stop and pause flags in the handle's control block steer the loop from outside.
 */
#include "valkey/stream_tail.hpp"

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "core/runtime.hpp"
#include "core/text/utf8.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/key_reader.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

// A session without a manager counts as not running, which also guards the dereference.
bool tail_tunnel_running(const ValkeySession& session) {
  return session.target.manager && tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id);
}

// Looks up a name in a flat reply of alternating names and values. A trailing name without a value
// is ignored, and of duplicate names the last one wins.
const RespValue* field_value(const RespValue& reply, std::string_view name) {
  const auto* items = as_array(reply);
  if (!items) return nullptr;
  const RespValue* found = nullptr;
  for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
    const auto* n = reply_bytes((*items)[i]);
    if (n && *n == name) found = &(*items)[i + 1];
  }
  return found;
}

// State of one tail, shared with its task. keys and positions run in parallel: positions[i] is the
// id after which keys[i] is read next, so both must keep the same length and order.
struct Tail {
  std::shared_ptr<ValkeySession> session;
  CacheTimers timers;
  LiveHandle handle;
  std::vector<std::string> keys;
  std::vector<std::string> positions;
  std::optional<std::string> from;
  LiveSink sink;
  LiveRegistry* registry;
  LiveBuffer buffer;
  std::optional<std::string> notice;
  std::unique_ptr<CacheConnection> connection;
  std::chrono::steady_clock::time_point opened;

  void emit(std::optional<LiveEvent> event) {
    // An empty event means there is nothing to send. An exception from the sink is swallowed so
    // that a failed delivery does not end the tail.
    if (!event || !sink) return;
    try {
      sink(*event);
    } catch (const std::exception&) {
    }
  }

  Task<void> open() {
    connection.reset();
    if (!tail_tunnel_running(*session)) throw connection_error(texts::kTunnelNotRunning);
    connection = co_await open_connection(session->target, session->auth, timers);
    // The limit belongs to the connection's reader, so it is set again after each open.
    connection->reader().set_capture_limit(16384);
    opened = timers.clock->steady_now();
  }

  Task<void> start_positions() {
    // XREAD returns ids greater than the one given, so a start of 5-0 shows 5-1 but not 5-0
    // itself.
    if (from) {
      positions.assign(keys.size(), *from);
      co_return;
    }
    std::vector<Command> asks;
    for (const auto& key : keys) asks.push_back({"XINFO", "STREAM", key});
    const auto replies = co_await connection->send_reads(std::move(asks));
    // A key that does not exist yet keeps 0-0, so a stream created later is shown from its first
    // entry. An existing stream gets its last generated id and shows what is added from now on. A
    // concrete id is used because XREAD's "$" would be resolved anew each round and miss entries
    // added between rounds.
    positions.assign(keys.size(), "0-0");
    for (std::size_t i = 0; i < keys.size() && i < replies.size(); ++i) {
      if (const auto* error = as_error(replies[i])) {
        // The NOPERM test comes first so that a permission refusal is thrown even if its text also
        // holds "no such key".
        if (!error->text.starts_with("NOPERM") && error->text.find("no such key") != std::string::npos) continue;
        throw cache_error_reply(error->text);
      }
      if (const auto* last = field_value(replies[i], "last-generated-id"); last && reply_bytes(*last)) {
        positions[i] = repair_utf8(*reply_bytes(*last));
      }
    }
  }

  // The XREAD's reply or its failure as a value: a failure must end the race with the stop
  // watch at once.
  Task<std::variant<RespValue, CacheError>> settled_read(Command command) {
    // CacheError becomes a value here; other exceptions still propagate.
    try {
      co_return co_await connection->send_read(std::move(command));
    } catch (const CacheError& e) {
      co_return e;
    }
  }

  // Returns once the stop flag is up.
  Task<void> watch_stop() {
    while (!handle.control->stop.load()) co_await sleep_for(timers.stop_poll);
  }

  Task<std::optional<std::string>> run() {
    try {
      co_await open();
      co_await start_positions();
    } catch (const CacheError& e) {
      co_return std::string(e.what());
    }
    int failures = 0;
    for (;;) {
      // Flushing ahead of the stop and tunnel checks sends the entries of the last finished round
      // before either can end the loop.
      emit(buffer.flush(handle.liveId, notice));
      if (handle.control->stop.load()) co_return std::nullopt;
      if (!tail_tunnel_running(*session)) co_return std::string(texts::kTunnelStoppedTail);
      // Nothing is read while paused. The entries stay in the stream and the positions stand
      // still, so reading resumes where it left off.
      if (handle.control->paused.load()) {
        co_await sleep_for(timers.paused_wait);
        continue;
      }
      if (!connection || connection->broken() || timers.clock->steady_now() - opened > timers.max_age) {
        try {
          co_await open();
        } catch (const CacheError& e) {
          co_return std::string(e.what());
        }
      }
      // XREAD pairs keys and ids by place: for keys a and b the command ends in STREAMS a b idA
      // idB. BLOCK 5000 returns a nil reply after five quiet seconds, which lets the loop recheck
      // the tunnel, the pause flag and the connection's age. COUNT applies to each stream, not to
      // the whole reply.
      Command xread{"XREAD", "BLOCK", "5000", "COUNT", "500", "STREAMS"};
      xread.insert(xread.end(), keys.begin(), keys.end());
      xread.insert(xread.end(), positions.begin(), positions.end());
      using namespace asio::experimental::awaitable_operators;
      // The race's result holds the reply, the failure or the stop side by side.
      auto outcome = co_await (settled_read(std::move(xread)) || watch_stop());
      if (std::holds_alternative<std::monostate>(outcome)) co_return std::nullopt;
      std::optional<CacheError> failure;
      if (auto* e = std::get_if<CacheError>(&outcome)) failure = *e;
      if (failure) {
        // A failure other than a lost connection, such as a refusal by the cache, ends the tail
        // without a retry.
        if (failure->kind() != CacheErrorKind::Connection) co_return std::string(failure->what());
        // With a limit of 5, four failures in a row are each followed by a reconnect and the fifth
        // ends the tail. A failed reopen ends it at once, whatever the count.
        if (++failures >= kMaxTailFailures) co_return std::string(failure->what());
        co_await sleep_for(timers.reconnect_wait);
        try {
          co_await open();
        } catch (const CacheError& e) {
          co_return std::string(e.what());
        }
        notice = texts::kTailReconnected;
        continue;
      }
      // A quiet round that timed out on the server counts as a success too.
      failures = 0;
      auto read = read_stream_entries(std::get<RespValue>(outcome), timers.clock->now_ms());
      for (auto& entry : read.entries) {
        handle.control->read.fetch_add(1);
        buffer.push(std::move(entry));
      }
      for (const auto& [key, id] : read.last_ids) {
        // The first match is enough because distinct_keys left each key in the list once.
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it != keys.end()) positions[static_cast<std::size_t>(it - keys.begin())] = id;
      }
    }
  }
};

// The view leaves the registry before the final event goes out, so its id is no longer registered
// when the sink hears of the end. An error is withheld after a stop, since the user asked for the
// end. The registry is held by plain pointer and must outlive this task.
Task<void> run_tail(std::shared_ptr<Tail> t) {
  auto error = co_await t->run();
  t->connection.reset();
  t->registry->remove(t->handle.liveId);
  LiveEvent last;
  last.liveId = t->handle.liveId;
  last.ended = true;
  if (!t->handle.control->stop.load()) last.error = std::move(error);
  t->emit(std::move(last));
}

}  // namespace

// For a, b, a the result is a, b. The search runs over the output alone, so moved-from inputs are
// never compared.
std::vector<std::string> distinct_keys(std::vector<std::string> keys) {
  std::vector<std::string> out;
  for (auto& key : keys) {
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(std::move(key));
  }
  return out;
}

StreamEntries read_stream_entries(const RespValue& reply, std::int64_t received_at_ms) {
  StreamEntries out;
  const auto* streams = as_array(reply);
  // The nil reply of a timed-out XREAD is no array and gives an empty result.
  if (!streams) return out;
  for (const auto& stream : *streams) {
    const auto* parts = as_array(stream);
    if (!parts || parts->size() < 2 || !reply_bytes((*parts)[0]) || !as_array((*parts)[1])) continue;
    const auto& key = *reply_bytes((*parts)[0]);
    std::optional<std::string> last;
    for (const auto& entry : *as_array((*parts)[1])) {
      const auto* items = as_array(entry);
      if (!items || items->empty() || !reply_bytes(items->front())) continue;
      LiveMessage m;
      m.kind = "entry";
      m.channel = repair_utf8(key);
      m.id = repair_utf8(*reply_bytes(items->front()));
      m.payload = empty_preview();
      m.fields = Json::array();
      if (items->size() > 1) {
        if (const auto* fields = as_array((*items)[1])) {
          const RespValue nil{RespNil{}};
          // Fields come flat as name, value, name, value; a last name without a value is paired
          // with nil.
          for (std::size_t i = 0; i < fields->size(); i += 2) {
            Json pair = Json::object();
            pair["field"] = preview_json((*fields)[i]);
            pair["value"] = preview_json(i + 1 < fields->size() ? (*fields)[i + 1] : nil);
            m.fields.push_back(std::move(pair));
          }
          for (const auto& item : *fields) {
            // Names and values both count, at their full length: a field "temp" with value "21"
            // adds 6.
            if (const auto* bulk = std::get_if<RespBulk>(&item.v)) m.size += bulk->full_length;
          }
        }
      }
      m.receivedAt = received_at_ms;
      last = *m.id;
      out.entries.push_back(std::move(m));
    }
    // The key goes out as raw bytes, unlike the repaired channel above, because the tail matches
    // it against its own keys. A stream without a readable entry adds nothing, so its position
    // stays.
    if (last) out.last_ids.emplace_back(key, *last);
  }
  return out;
}

std::string start_stream_tail(ValkeyState& state, const std::string& session_id, StreamRequest request,
                              LiveSink sink) {
  auto session = state.get(session_id);
  // The limit counts the keys as sent, before duplicates are dropped.
  if (request.keys.empty() || request.keys.size() > kMaxTailedStreams) {
    throw request_error(fmt::format(fmt::runtime(texts::kChooseStreams), kMaxTailedStreams));
  }
  std::vector<std::string> keys;
  for (const auto& key : request.keys) keys.push_back(decode_key_argument(key));
  if (request.from && *request.from != "latest" && !is_valid_stream_id(*request.from)) {
    throw request_error(texts::kBadStreamStart);
  }
  if (!state.runtime()) throw request_error(texts::kSessionEnded);
  // Registered after the checks, so a refused request leaves no view behind. The id is returned
  // without waiting for the connection; a failed open reaches the caller in the final event.
  auto handle = state.live().register_monitor(session.get());
  auto t = std::make_shared<Tail>();
  t->session = std::move(session);
  t->timers = state.timers();
  t->handle = handle;
  t->keys = distinct_keys(std::move(keys));
  if (request.from && *request.from != "latest") t->from = request.from;
  t->sink = std::move(sink);
  t->registry = &state.live();
  state.runtime()->spawn("valkey stream tail", run_tail(std::move(t)));
  return handle.liveId;
}

}  // namespace calderix::valkey
