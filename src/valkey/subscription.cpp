/*
 * Listens to Pub/Sub channels, either as a lasting live view or for a fixed number of seconds, and
 * lists the active channels. Both listening paths use Subscription::open_and_subscribe to open a
 * connection of their own and wait until each name is confirmed. A live view then loops in
 * Subscription::run, which buffers messages and flushes them to the sink in time windows, while
 * discover_channels runs its own loop and counts messages in a ChannelTally. Both watch the stop
 * flag in the handle's control block. pubsub_channels instead borrows the session's shared
 * connection through with_session_connection.
 */
#include "valkey/subscription.hpp"

#include <fmt/format.h>

#include "core/runtime.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/key_scan.hpp"
#include "valkey/session_connection.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

// Applies to each list by itself, so one request may carry up to 100 channels, 100 patterns and
// 100 sharded channels.
constexpr std::size_t kMaxNames = 100;
constexpr std::size_t kLiveCaptureLimit = 16384;

// Control characters here are those below 0x20, DEL (0x7F) and the C1 range up to 0x9F. The test
// works on decoded code points because the bytes 0x80 to 0x9F also occur inside ordinary
// multi-byte characters.
bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const auto n = utf8_sequence(name, i, &cp);
    if (n == 0) return false;  // not UTF-8: the cache takes bytes
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    i += n;
  }
  return false;
}

bool live_tunnel_running(const ValkeySession& session) {
  return session.target.manager && tunnels::is_tunnel_running(*session.target.manager, session.target.tunnel_id);
}

// Wall-clock time for the stamps shown on messages; the intervals in the loops below use the
// steady clock, which clock changes do not move.
std::int64_t wall_ms(const CacheTimers& timers) { return timers.clock->now_ms(); }

// State of one listening connection. The live view shares it with its task; discover_channels
// keeps one in its own frame, with no sink.
struct Subscription {
  std::shared_ptr<ValkeySession> session;
  CacheTimers timers;
  LiveHandle handle;
  SubscribeRequest request;
  LiveSink sink;
  LiveRegistry* registry;
  LiveBuffer buffer;
  std::optional<std::string> notice;
  std::unique_ptr<CacheConnection> connection;

  // Each message counts as read, even while paused, when it is counted as dropped instead of
  // buffered. Pub/Sub keeps nothing for later, so unlike a stream tail a paused view cannot catch
  // up.
  void took(LiveMessage message) {
    handle.control->read.fetch_add(1);
    if (handle.control->paused.load()) {
      buffer.count_dropped();
    } else {
      buffer.push(std::move(message));
    }
  }

  // Replaces the connection and subscribes from scratch, so it serves both the first open and the
  // renewal at the age limit. A throw leaves the view without a complete subscription, and both
  // callers then end it.
  Task<void> open_and_subscribe() {
    connection.reset();
    if (!live_tunnel_running(*session)) throw connection_error(texts::kTunnelNotRunning);
    connection = co_await open_connection(session->target, session->auth, timers);
    connection->reader().set_capture_limit(kLiveCaptureLimit);
    const std::pair<const char*, const std::vector<std::string>*> kinds[] = {
        {"SUBSCRIBE", &request.channels}, {"PSUBSCRIBE", &request.patterns}, {"SSUBSCRIBE", &request.sharded}};
    for (const auto& [name, names] : kinds) {
      // A kind without names is skipped, since these commands need at least one argument.
      if (names->empty()) continue;
      Command command{name};
      command.insert(command.end(), names->begin(), names->end());
      co_await connection->send_without_reply(std::move(command));
      const std::string word = ascii_lower(name);
      std::size_t confirmed = 0;
      // Each command gets its own time limit, so three kinds may take up to three times
      // timers.confirm.
      const auto deadline = std::chrono::steady_clock::now() + timers.confirm;
      // The cache answers with one confirmation for each name, not one for the command: SUBSCRIBE
      // with a and b is done after two replies whose first item is "subscribe".
      while (confirmed < names->size()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
          throw connection_error(fmt::format(fmt::runtime(texts::kNotConfirmed), name));
        }
        auto reply = co_await connection->read_reply_within(left);
        // An empty result means the wait ran out; the top of the loop then decides whether the
        // deadline has passed.
        if (!reply) continue;
        if (const auto* error = as_error(*reply)) {
          throw CacheError(CacheErrorKind::Permission, subscribe_refusal_text(name, error->text, request.aclChannels));
        }
        // A channel that is already confirmed may deliver messages before the remaining names are
        // confirmed. They are kept as messages and not counted as confirmations.
        if (auto message = read_pubsub_message(*reply, wall_ms(timers))) {
          took(std::move(*message));
          continue;
        }
        const auto* items = as_array(*reply);
        if (items && !items->empty() && reply_bytes(items->front()) &&
            ascii_iequals(*reply_bytes(items->front()), word)) {
          ++confirmed;
        }
      }
    }
  }

  void emit(std::optional<LiveEvent> event) {
    if (!event || !sink) return;
    try {
      sink(*event);
    } catch (const std::exception&) {
      // An event that cannot be sent is dropped; the view goes on.
    }
  }

  // The sentence that ended the view, none when it was stopped.
  Task<std::optional<std::string>> run() {
    // The clocks below start once the subscription stands, so time spent on confirmations does not
    // count towards the flush, ping or age intervals.
    try {
      co_await open_and_subscribe();
    } catch (const CacheError& e) {
      co_return std::string(e.what());
    }
    auto last_flush = timers.clock->steady_now();
    auto last_ping = last_flush;
    auto opened = last_flush;
    for (;;) {
      std::optional<RespValue> reply;
      bool failed = false;
      try {
        // The wait is kept short so that the timers and flags below are checked on a silent
        // channel too; an empty reply is the normal quiet case.
        reply = co_await connection->read_reply_within(timers.live_read);
      } catch (const std::exception&) {
        failed = true;
      }
      if (failed) co_return std::string(texts::kSubscriptionClosed);
      if (reply) {
        // An error reply ends the view with its text; a reply that is no message, such as the
        // answer to a keepalive PING, falls through unused.
        if (const auto* error = as_error(*reply)) co_return std::string(cache_error_reply(error->text).what());
        if (auto message = read_pubsub_message(*reply, wall_ms(timers))) took(std::move(*message));
      }
      const auto now = timers.clock->steady_now();
      // The PING's answer is not awaited here, because messages may arrive ahead of it; the read
      // above picks it up in a later pass.
      if (now - last_ping >= timers.keepalive) {
        bool sent = true;
        try {
          Command ping{"PING"};
          co_await connection->send_without_reply(std::move(ping));
        } catch (const std::exception&) {
          sent = false;
        }
        if (!sent) co_return std::string(texts::kSubscriptionClosed);
        last_ping = now;
      }
      // Messages are gathered for a window and sent as one event, so a busy channel does not cause
      // one event per message.
      if (now - last_flush >= timers.live_window) {
        emit(buffer.flush(handle.liveId, notice));
        last_flush = now;
      }
      // Seen once the current read returns or times out, so a stop takes effect after about
      // timers.live_read at the latest on a quiet channel.
      if (handle.control->stop.load()) co_return std::nullopt;
      if (!live_tunnel_running(*session)) co_return std::string(texts::kTunnelStoppedSubscription);
      // Pub/Sub does not replay, so messages published between closing the old connection and the
      // new confirmation are not shown. The notice tells the pages of the reconnect.
      if (now - opened > timers.max_age) {
        try {
          co_await open_and_subscribe();
        } catch (const CacheError& e) {
          co_return std::string(e.what());
        }
        opened = timers.clock->steady_now();
        notice = texts::kReconnected;
      }
    }
  }
};

// Closes the connection and leaves the registry before sending the final event. That event carries
// an error only when the view was not stopped, because a stop can coincide with a failure that no
// longer matters. The registry pointer must stay valid until then.
Task<void> run_subscription(std::shared_ptr<Subscription> s) {
  auto error = co_await s->run();
  s->connection.reset();
  s->registry->remove(s->handle.liveId);
  LiveEvent last;
  last.liveId = s->handle.liveId;
  last.ended = true;
  if (!s->handle.control->stop.load()) last.error = std::move(error);
  s->emit(std::move(last));
}

}  // namespace

void validate_channel_names(const std::vector<std::string>& names, const char* word) {
  if (names.size() > kMaxNames) throw request_error(fmt::format(fmt::runtime(texts::kTooManyNames), kMaxNames, word));
  for (const auto& name : names) {
    // The length is in bytes, not characters: 400 characters of three bytes each make 1200 and are
    // refused.
    if (name.empty() || name.size() > 1024 || has_control_character(name)) {
      throw request_error(fmt::format(fmt::runtime(texts::kBadChannelNameInList), word));
    }
  }
}

// Recognises a message by its kind and its item count together. A "message" or "smessage" holds
// kind, channel and body; a "pmessage" holds kind, pattern, channel and body, which shifts the
// last two by one. A subscribe confirmation also has three items, but its kind does not match, so
// it gives none.
std::optional<LiveMessage> read_pubsub_message(const RespValue& reply, std::int64_t received_at_ms) {
  const auto* items = as_array(reply);
  if (!items || items->empty() || !reply_bytes(items->front())) return std::nullopt;
  LiveMessage m;
  m.kind = ascii_lower(repair_utf8(*reply_bytes(items->front())));
  const RespValue* channel = nullptr;
  const RespValue* body = nullptr;
  if ((m.kind == "message" || m.kind == "smessage") && items->size() == 3) {
    channel = &(*items)[1];
    body = &(*items)[2];
  } else if (m.kind == "pmessage" && items->size() == 4) {
    m.pattern = reply_as_string((*items)[1]);
    channel = &(*items)[2];
    body = &(*items)[3];
  } else {
    return std::nullopt;
  }
  m.channel = reply_bytes(*channel) ? repair_utf8(*reply_bytes(*channel)) : "";
  if (const auto* bulk = std::get_if<RespBulk>(&body->v)) {
    m.payload = s3::encode_value_preview(bulk->bytes, bulk->full_length);
    // The full length is reported even when the captured bytes are fewer.
    m.size = bulk->full_length;
  } else {
    m.payload = empty_preview();
  }
  m.receivedAt = received_at_ms;
  return m;
}

std::string subscribe_refusal_text(const std::string& command, const std::string& reply_text,
                                   const std::vector<std::string>& acl_channels) {
  std::string rules;
  for (const auto& rule : acl_channels) rules += (rules.empty() ? "" : ", ") + rule;
  if (rules.empty()) rules = "none";
  // A refusal that mentions "command" is about the right to run the command itself, and the others
  // are taken to be about the channel. For SSUBSCRIBE the advice names +ssubscribe.
  if (reply_text.find("command") != std::string::npos) {
    return fmt::format("This ElastiCache user may not run {}. Add +{} to its access string to use it.", command,
                       ascii_lower(command));
  }
  if (command == "PSUBSCRIBE") {
    return fmt::format(
        "This user may not subscribe to that pattern. ElastiCache compares PSUBSCRIBE patterns literally with the "
        "user's channel rules, so only these patterns work: {}.",
        rules);
  }
  return fmt::format("This user may not subscribe to that channel. Its channel rules are: {}.", rules);
}

// Counts every message in the total, but keeps separate counts for at most 1000 channels. With
// 1000 held, a message on a new channel raises the total and sets more, while known channels go on
// counting. The listed counts can therefore add up to less than the total.
void ChannelTally::add(const std::string& channel) {
  ++messages;
  if (auto it = counts.find(channel); it != counts.end()) {
    ++it->second;
  } else if (counts.size() >= kMaxChannels) {
    more = true;
  } else {
    counts.emplace(channel, 1);
  }
}

Json ChannelTally::finish(std::optional<std::string> notice) const {
  std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
  // The map has no fixed order, so ties are broken by name to keep the result stable: b with 3, a
  // with 3 and c with 5 come out as c, a, b.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  Json channels = Json::array();
  for (const auto& [name, n] : sorted) {
    Json c = Json::object();
    c["name"] = name;
    c["messages"] = n;
    channels.push_back(std::move(c));
  }
  Json j = Json::object();
  j["channels"] = std::move(channels);
  j["more"] = more;
  j["messages"] = messages;
  j["notice"] = notice ? Json(*notice) : Json(nullptr);
  return j;
}

// Accepts 5 to 30 seconds, both included, and a pattern equal to one of the listed rules character
// by character. Given the rule orders*, the pattern orders.new* is refused although it is
// narrower. An empty rule list refuses every pattern, with "none" in the text.
void validate_discover_request(const DiscoverRequest& request) {
  if (request.seconds < 5 || request.seconds > 30) throw request_error(texts::kListenSeconds);
  validate_channel_names({request.pattern}, "patterns");
  for (const auto& rule : request.aclChannels) {
    if (rule == request.pattern) return;
  }
  std::string rules;
  for (const auto& rule : request.aclChannels) rules += (rules.empty() ? "" : ", ") + rule;
  throw request_error(fmt::format(fmt::runtime(texts::kListenWithRule), rules.empty() ? "none" : rules));
}

Task<Json> discover_channels(ValkeyState& state, std::string session_id, DiscoverRequest request) {
  auto session = state.get(session_id);
  validate_discover_request(request);
  auto handle = state.live().register_monitor(session.get());
  Subscription s;
  s.session = session;
  s.timers = state.timers();
  s.handle = handle;
  s.request.patterns = {request.pattern};
  s.request.aclChannels = request.aclChannels;
  s.registry = &state.live();
  // Takes the view out of the registry on every way out from here on, including the throws of a
  // failed subscribe or an error reply.
  struct Leave {
    LiveRegistry& registry;
    std::string id;
    ~Leave() { registry.remove(id); }
  } leave{state.live(), handle.liveId};

  co_await s.open_and_subscribe();
  ChannelTally tally;
  // Messages that came in while the subscription was being confirmed are in the buffer and count
  // as heard.
  for (const auto& message : s.buffer.take()) tally.add(message.channel);
  const auto& timers = s.timers;
  // Set after the confirmation, so the user gets the full listening time.
  const auto deadline = timers.clock->steady_now() + std::chrono::seconds(request.seconds);
  std::optional<std::string> notice;
  for (;;) {
    if (handle.control->stop.load()) {
      notice = texts::kListeningStopped;
      break;
    }
    if (!live_tunnel_running(*session)) {
      notice = texts::kTunnelStoppedListening;
      break;
    }
    const auto now = timers.clock->steady_now();
    // The regular end, which leaves the notice null. A stop, a stopped tunnel or a lost connection
    // ends the listening early but still answers the tally so far, with a notice.
    if (now >= deadline) break;
    std::optional<RespValue> reply;
    bool failed = false;
    try {
      // The last wait is cut to the time left, so the listening does not run a whole read past the
      // deadline.
      reply = co_await s.connection->read_reply_within(std::min(timers.live_read, deadline - now));
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) {
      notice = texts::kSubscriptionClosed;
      break;
    }
    if (!reply) continue;
    if (const auto* error = as_error(*reply)) throw cache_error_reply(error->text);
    // The time stamp is 0 because the tally uses the channel name alone.
    if (auto message = read_pubsub_message(*reply, 0)) {
      handle.control->read.fetch_add(1);
      tally.add(message->channel);
    }
  }
  s.connection.reset();
  co_return tally.finish(std::move(notice));
}

Task<Json> pubsub_channels(ValkeyState& state, std::string session_id, std::optional<std::string> pattern,
                           bool sharded) {
  auto session = state.get(session_id);
  // A missing or empty pattern lists all channels.
  std::string glob = pattern && !pattern->empty() ? *pattern : "*";
  if (glob.size() > 1024) throw request_error(texts::kChannelPatternTooLong);
  Command command{"PUBSUB", sharded ? "SHARDCHANNELS" : "CHANNELS", glob};
  std::optional<std::string> refused;
  RespValue reply;
  try {
    // The command is passed on without a move, because with_session_connection may call the lambda
    // a second time on a fresh connection.
    reply = co_await with_session_connection<RespValue>(
        *session, state.timers(), [&command](CacheConnection& connection) { return connection.send_read(command); });
  } catch (const CacheError& e) {
    // A permission refusal is replaced by a sentence naming the subcommand; other failures pass
    // through unchanged.
    if (e.kind() != CacheErrorKind::Permission) throw;
    refused = fmt::format(fmt::runtime(texts::kCannotListChannels), sharded ? "shardchannels" : "channels");
  }
  if (refused) throw CacheError(CacheErrorKind::Permission, *refused);
  std::vector<std::string> names;
  if (const auto* items = as_array(reply)) {
    for (const auto& item : *items) {
      if (const auto* bytes = reply_bytes(item)) names.push_back(repair_utf8(*bytes));
    }
  }
  // Sorted before the cut, so a longer list keeps its first 1000 names in byte order and not
  // whichever the cache sent first.
  std::sort(names.begin(), names.end());
  if (names.size() > 1000) names.resize(1000);
  co_return Json(names);
}

std::string start_subscription(ValkeyState& state, const std::string& session_id, SubscribeRequest request,
                               LiveSink sink) {
  auto& registry = state.live();
  auto session = state.get(session_id);
  validate_channel_names(request.channels, "channels");
  validate_channel_names(request.patterns, "patterns");
  validate_channel_names(request.sharded, "sharded channels");
  // Each list may be empty, but not all three.
  if (request.channels.empty() && request.patterns.empty() && request.sharded.empty()) {
    throw request_error(texts::kAddChannel);
  }
  if (!state.runtime()) throw request_error(texts::kSessionEnded);
  // Registered once all checks have passed, so a refused request leaves nothing in the registry.
  // The id is returned before the cache has confirmed anything; a failed subscribe arrives as the
  // error of the final event.
  auto handle = registry.register_monitor(session.get());
  auto s = std::make_shared<Subscription>();
  s->session = std::move(session);
  s->timers = state.timers();
  s->handle = handle;
  s->request = std::move(request);
  s->sink = std::move(sink);
  s->registry = &registry;
  state.runtime()->spawn("valkey subscription", run_subscription(std::move(s)));
  return handle.liveId;
}

}  // namespace calderix::valkey
