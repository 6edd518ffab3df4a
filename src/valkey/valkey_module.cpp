// The Valkey commands as the pages call them, on the one ValkeyState of the App and the
// tunnels' manager.
#include "dispatch/module.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "valkey/browse_commands.hpp"
#include "valkey/cache_detail.hpp"
#include "valkey/cache_list.hpp"
#include "valkey/cache_users.hpp"
#include "shell/shell.hpp"
#include "valkey/session_commands.hpp"
#include "valkey/stream_tail.hpp"
#include "valkey/subscription.hpp"
#include "valkey/valkey_connect.hpp"
#include "valkey/write_command.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace calderix::valkey {
namespace {

using dispatch::CommandContext;

// The request is nested under "request" instead of being spread over the arguments, so it can be
// handed to valkey_connect whole.
struct ConnectArgs {
  ConnectRequest request;
};
// Shared by the close and ping commands, which need nothing beyond the session id.
struct SessionArgs {
  std::string sessionId;
};
// Names an AWS profile and region instead of a session: listing caches works before anything is
// connected.
struct RegionArgs {
  std::string profile;
  std::string region;
};
struct KeyArgs {
  std::string sessionId;
  KeyRequest request;
};
struct WriteArgs {
  std::string sessionId;
  WriteOp op;
};
struct SubscribeArgs {
  std::string sessionId;
  SubscribeRequest request;
};
struct StreamArgs {
  std::string sessionId;
  StreamRequest request;
};
struct DiscoverArgs {
  std::string sessionId;
  DiscoverRequest request;
};
// An absent pattern stays distinct from an empty one, because the optional is passed on unchanged.
struct PubsubArgs {
  std::string sessionId;
  std::optional<std::string> pattern;
  bool sharded = false;
};
// liveId is the id that subscribe_start or stream_start answered with, not a session id.
struct LiveStopArgs {
  std::string liveId;
};
// The false is only the member's initial value. The record below lists "paused" as required, so a
// caller states which way it wants the switch.
struct LivePauseArgs {
  std::string liveId;
  bool paused = false;
};
struct UsersArgs {
  std::string profile;
  std::string region;
  std::vector<std::string> userGroupIds;
};
// kind is passed on as plain text; the handler here does not check it against a list.
struct DescribeArgs {
  std::string profile;
  std::string region;
  std::string id;
  std::string kind;
};
// As with LivePauseArgs, "enabled" is required in the record, so leaving it out is not a way to
// turn writes off.
struct SetWritesArgs {
  std::string sessionId;
  bool enabled = false;
};

}  // namespace
}  // namespace calderix::valkey

// The records stand at global scope, between two openings of the namespace, and name their types
// in full. The argument structs can still be named this way, because members of an unnamed
// namespace are visible through the namespace around it. Each entry pairs the field's outside name
// with the member that holds it, so renaming a member leaves the pages' name alone unless the
// string changes too.
CALDERIX_RECORD(calderix::valkey::ConnectRequest, "ConnectRequest", false, required("tunnelId", &A::tunnelId),
                required("cacheArn", &A::cacheArn), required("userId", &A::userId));
// The optional entries match the std::optional members, which valkey_connect fills from replies
// that may yield no value. The session id, host and port are set on every connect that succeeds.
CALDERIX_RECORD(calderix::valkey::ConnectResult, "ConnectResult", false, required("sessionId", &A::sessionId),
                optional("whoami", &A::whoami), optional("dbsize", &A::dbsize), optional("server", &A::server),
                required("host", &A::host), required("port", &A::port));
CALDERIX_RECORD(calderix::valkey::ConnectArgs, "ConnectArgs", false, required("request", &A::request));
CALDERIX_RECORD(calderix::valkey::RegionArgs, "RegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::valkey::CacheList, "CacheList", false, required("region", &A::region),
                required("caches", &A::caches), required("notes", &A::notes));
CALDERIX_RECORD(calderix::valkey::SessionArgs, "SessionArgs", false, required("sessionId", &A::sessionId));
CALDERIX_RECORD(calderix::valkey::SetWritesArgs, "SetWritesArgs", false, required("sessionId", &A::sessionId),
                required("enabled", &A::enabled));
// Unlike the other session commands, scan has its session id inside the same struct as its
// options, so the handler passes the whole record on.
CALDERIX_RECORD(calderix::valkey::ScanArgs, "ScanArgs", false, required("sessionId", &A::sessionId),
                required("cursor", &A::cursor), optional("pattern", &A::pattern),
                optional("typeFilter", &A::typeFilter), optional("count", &A::count));
// Only the key is required. The paging fields are optional, so a first read can name the key
// alone.
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::KeyRequest, "KeyRequest", required("key", &A::key),
                              optional("cursor", &A::cursor), optional("offset", &A::offset),
                              optional("before", &A::before), optional("limit", &A::limit),
                              defaulted("full", &A::full));
CALDERIX_RECORD(calderix::valkey::KeyArgs, "KeyArgs", false, required("sessionId", &A::sessionId),
                required("request", &A::request));
CALDERIX_RECORD(calderix::valkey::WriteArgs, "WriteArgs", false, required("sessionId", &A::sessionId),
                required("op", &A::op));
// All four fields are defaulted, so channels alone or patterns alone make a complete request.
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::SubscribeRequest, "SubscribeRequest",
                              defaulted("channels", &A::channels), defaulted("patterns", &A::patterns),
                              defaulted("sharded", &A::sharded), defaulted("aclChannels", &A::aclChannels));
CALDERIX_RECORD(calderix::valkey::SubscribeArgs, "SubscribeArgs", false, required("sessionId", &A::sessionId),
                required("request", &A::request));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::StreamRequest, "StreamRequest", required("keys", &A::keys),
                              optional("from", &A::from));
CALDERIX_RECORD(calderix::valkey::StreamArgs, "StreamArgs", false, required("sessionId", &A::sessionId),
                required("request", &A::request));
CALDERIX_VALKEY_STRICT_RECORD(calderix::valkey::DiscoverRequest, "DiscoverRequest", required("seconds", &A::seconds),
                              required("pattern", &A::pattern), defaulted("aclChannels", &A::aclChannels));
CALDERIX_RECORD(calderix::valkey::DiscoverArgs, "DiscoverArgs", false, required("sessionId", &A::sessionId),
                required("request", &A::request));
CALDERIX_RECORD(calderix::valkey::PubsubArgs, "PubsubArgs", false, required("sessionId", &A::sessionId),
                optional("pattern", &A::pattern), defaulted("sharded", &A::sharded));
CALDERIX_RECORD(calderix::valkey::DescribeArgs, "DescribeArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("id", &A::id), required("kind", &A::kind));
CALDERIX_RECORD(calderix::valkey::UsersArgs, "UsersArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("userGroupIds", &A::userGroupIds));
CALDERIX_RECORD(calderix::valkey::LiveStopArgs, "LiveStopArgs", false, required("liveId", &A::liveId));
CALDERIX_RECORD(calderix::valkey::LivePauseArgs, "LivePauseArgs", false, required("liveId", &A::liveId),
                required("paused", &A::paused));
CALDERIX_RECORD(calderix::valkey::WriteStatus, "WriteStatus", false, required("writesEnabled", &A::writesEnabled),
                optional("writesOffInMs", &A::writesOffInMs));
// Repeats both fields of WriteStatus beside the status, so a page that pings also learns the state
// of the write switch.
CALDERIX_RECORD(calderix::valkey::PingResult, "PingResult", false, required("status", &A::status),
                required("writesEnabled", &A::writesEnabled), optional("writesOffInMs", &A::writesOffInMs));

namespace calderix::valkey {
namespace {

// The state is returned by reference and must stay so: sessions and live views have to be found
// again by later commands.
ValkeyState& state_of(CommandContext& ctx) { return ctx.state<ValkeyState>("state"); }

// a.request is copied into a by-value parameter, so the connect coroutine owns its request across
// every suspension.
Task<ConnectResult> connect(const ConnectArgs& a, CommandContext& ctx) {
  return valkey_connect(state_of(ctx), ctx.state<tunnels::TunnelManager>("manager"), a.request);
}

// Closing an id that is not in the table is no error, so a repeated close gets the same null
// answer.
Json close(const SessionArgs& a, CommandContext& ctx) {
  state_of(ctx).close(a.sessionId);
  return Json(nullptr);
}

Task<CacheList> list_caches(const RegionArgs& a, CommandContext&) { return list_valkey_caches(a.profile, a.region); }

Task<PingResult> ping(const SessionArgs& a, CommandContext& ctx) { return valkey_ping(state_of(ctx), a.sessionId); }

Task<WriteStatus> set_writes(const SetWritesArgs& a, CommandContext& ctx) {
  return valkey_set_writes(state_of(ctx), ctx.shell(), a.sessionId, a.enabled);
}

Task<Json> scan(const ScanArgs& a, CommandContext& ctx) { return valkey_scan(state_of(ctx), a); }

Task<Json> key(const KeyArgs& a, CommandContext& ctx) { return valkey_key(state_of(ctx), a.sessionId, a.request); }

// Of the handlers here, only this one passes an activity log sink along with the operation.
Task<WriteResult> write(const WriteArgs& a, CommandContext& ctx) {
  return valkey_write(state_of(ctx), a.sessionId, a.op, activity_log_sink());
}

// A live view belongs to the page that started it, as live tails do: it stops when that page
// goes (reloaded, or its connection closed or replaced). A view the page stops itself gives its
// place there back; stopping a view that has ended does nothing.
struct LivePageKeys {
  // Guards keys, which is touched when a view starts, when it is stopped and when its page goes.
  std::mutex mu;
  std::unordered_map<std::string, std::uint64_t> keys;  // live id -> PageWork key
};

// Ties a view that is already running to the calling page and returns the id unchanged, so the
// start commands can end with this call. The key from own_by_page is kept under the live id, which
// lets a later live_stop withdraw the page's cleanup. The callback copies live_id because it runs
// after this call has returned.
std::string owned_by_page(std::string live_id, ValkeyState& state, CommandContext& ctx) {
  auto& owned = ctx.state<LivePageKeys>();
  const auto key = ctx.own_by_page([&state, &owned, live_id] {
    {
      // The inner block ends the lock before the view is stopped, so stop does not run with
      // owned.mu held.
      std::lock_guard lock(owned.mu);
      owned.keys.erase(live_id);
    }
    state.live().stop(live_id);
  });
  // A key of 0 is not stored; give_back_page_place uses the same 0 for "no entry found".
  if (key != 0) {
    std::lock_guard lock(owned.mu);
    owned.keys[live_id] = key;
  }
  return live_id;
}

// Finds and erases the entry under one lock, so when two stops name the same view only one of them
// gets its key. The lock is released before page_work is called.
void give_back_page_place(const std::string& live_id, CommandContext& ctx) {
  auto& owned = ctx.state<LivePageKeys>();
  std::uint64_t key = 0;
  {
    std::lock_guard lock(owned.mu);
    if (auto it = owned.keys.find(live_id); it != owned.keys.end()) {
      key = it->second;
      owned.keys.erase(it);
    }
  }
  ctx.shell().page_work().forget(key);
}

Task<std::string> subscribe_start(const SubscribeArgs& a, CommandContext& ctx) {
  // The event callback captures this pointer instead of ctx, because the view goes on emitting
  // after the command has answered.
  Shell* shell = &ctx.shell();
  ValkeyState& state = state_of(ctx);
  // The view starts before the page owns it, as there is no id to own until then. If the start
  // throws, nothing is recorded for the page.
  auto id = start_subscription(state, a.sessionId, a.request,
                               [shell](const LiveEvent& event) { shell->emit("valkey-live", to_json(event)); });
  co_return owned_by_page(std::move(id), state, ctx);
}

// Follows the same steps as subscribe_start and emits under the same event name, so one listener
// on "valkey-live" receives the events of both kinds of view.
Task<std::string> stream_start(const StreamArgs& a, CommandContext& ctx) {
  Shell* shell = &ctx.shell();
  ValkeyState& state = state_of(ctx);
  auto id = start_stream_tail(state, a.sessionId, a.request,
                              [shell](const LiveEvent& event) { shell->emit("valkey-live", to_json(event)); });
  co_return owned_by_page(std::move(id), state, ctx);
}

Task<Json> discover(const DiscoverArgs& a, CommandContext& ctx) {
  return discover_channels(state_of(ctx), a.sessionId, a.request);
}

Task<Json> pubsub(const PubsubArgs& a, CommandContext& ctx) {
  return pubsub_channels(state_of(ctx), a.sessionId, a.pattern, a.sharded);
}

Task<Json> describe(const DescribeArgs& a, CommandContext&) {
  return describe_valkey_cache(a.profile, a.region, a.id, a.kind);
}

Task<Json> users(const UsersArgs& a, CommandContext&) {
  return list_valkey_users(a.profile, a.region, a.userGroupIds);
}

// The view is stopped first and the page's claim dropped afterwards, so the page still owns the
// view until the stop has been made.
Json live_stop(const LiveStopArgs& a, CommandContext& ctx) {
  state_of(ctx).live().stop(a.liveId);
  give_back_page_place(a.liveId, ctx);
  return Json(nullptr);
}

// Also resumes, when paused is false. The page's claim is left in place, so a paused view still
// stops when its page goes.
Json live_pause(const LivePauseArgs& a, CommandContext& ctx) {
  state_of(ctx).live().pause(a.liveId, a.paused);
  return Json(nullptr);
}

}  // namespace

// Puts the shared states in place and binds each command name to its handler. ValkeyState gets the
// runtime so that its sweeper can run; without one, sessions would register but idle connections
// would not be swept. The strings are the names the pages call, and several differ from the
// handler's: "describe_valkey_cache" runs describe.
void register_module(dispatch::Module& module) {
  module.emplace_state<ValkeyState>(&module.app().runtime());
  module.emplace_state<LivePageKeys>();
  module.add("list_valkey_caches", &list_caches);
  module.add("describe_valkey_cache", &describe);
  module.add("list_valkey_users", &users);
  module.add("valkey_connect", &connect);
  module.add("valkey_close", &close);
  module.add("valkey_ping", &ping);
  module.add("valkey_set_writes", &set_writes);
  module.add("valkey_scan", &scan);
  module.add("valkey_key", &key);
  module.add("valkey_write", &write);
  module.add("valkey_subscribe_start", &subscribe_start);
  module.add("valkey_stream_start", &stream_start);
  module.add("valkey_discover_channels", &discover);
  module.add("valkey_pubsub_channels", &pubsub);
  module.add("valkey_live_stop", &live_stop);
  module.add("valkey_live_pause", &live_pause);
}

}  // namespace calderix::valkey
