// Live views against redis-server over TLS through a stand-in tunnel, with redis-cli publishing
// and adding entries: subscription windows of at most 500 messages, pause counts, stop and the
// tunnel stopping, the cache refusing a channel; stream tails across a killed connection, a
// key named twice, a stop during a blocking read, and five failed rounds. The window clock is
// moved by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "aws/credentials/credentials_provider.hpp"
#include "redis_peer.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "core/text/base64.hpp"
#include "scripted_cache.hpp"
#include "valkey/stream_tail.hpp"
#include "valkey/subscription.hpp"
#include "valkey_tunnel.hpp"

namespace live_views_itest {

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;
using namespace std::chrono_literals;

namespace {

// Shared set-up for the live view tests. Views run on the runtime's threads and report through
// sink() into events, guarded by mu; a test waits on the server or on the registry's counts, then
// moves the clock by hand to close a window.
struct LiveViews : RedisPeer {
  // Before the runtime: coroutine frames destroyed with it may still read the clock.
  ManualClock clock;
  Runtime rt{Runtime::Options{1, 1}};
  TempDir dir;
  // Sessions hold a raw pointer to this manager, so it is declared before state and destroyed
  // after it.
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  std::unique_ptr<ValkeyState> state;
  std::string tunnel_id;
  // The process id keeps two runs against the same redis-server from receiving each other's
  // messages.
  std::string channel = "live" + std::to_string(::getpid());

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Json> events;

  void SetUp() override {
    RedisPeer::SetUp();
    // A skip in the base class merely returns from the base SetUp; without this check the set-up
    // would go on with ports of 0 and an empty host.
    if (IsSkipped()) return;
    tunnel_id = save_valkey_tunnel(*manager, tls_host_);
    run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(tls_port_));
    CacheTimers t;
    t.clock = &clock;
    t.open = 5s;
    t.reply = 5s;
    t.confirm = 5s;
    t.live_read = 50ms;
    t.reply = 10s;  // above the 5 s of a blocking XREAD
    t.reconnect_wait = 10ms;
    state = std::make_unique<ValkeyState>(&rt, t);
  }
  void TearDown() override {
    // State goes first because the sinks of its views write to mu, cv and events, which are
    // declared after it and would otherwise be destroyed before it. The base class then deletes
    // the ACL users and takes back SSL_CERT_FILE.
    state.reset();
    RedisPeer::TearDown();
  }

  // Opens a connection through the tunnel as the given ACL user, registers a session around it and
  // returns the session's id. The user must have been added first.
  std::string connect(const std::string& user) {
    CacheAuth a;
    a.cache_name = "calderix-test";
    a.user_id = user;
    a.region = "us-east-1";
    aws::Credentials keys;
    // Made-up keys are enough because the tests create their users with nopass, for which
    // redis-server accepts any password.
    keys.access_key_id = "AKIDEXAMPLE";
    keys.secret_access_key = "secret";
    a.config.credentials = aws::static_credentials(keys);
    TunnelTarget target{tunnel_id, tls_host_, manager.get(), 6379};
    auto connection = run_task(rt, open_connection(target, a, state->timers()));
    return state->register_session(std::make_shared<ValkeySession>(
        target, a, CacheIdentity{kTestCacheArn, "calderix-test", user}, std::move(connection)));
  }

  // The returned function captures the fixture and is called from the runtime's threads, so events
  // is changed under mu and the waiting test is woken. Events are stored as JSON, which lets the
  // tests check the form that to_json gives them.
  LiveSink sink() {
    return [this](const LiveEvent& e) {
      std::lock_guard lock(mu);
      events.push_back(to_json(e));
      cv.notify_all();
    };
  }

  // Waits (at most 10 s) until pred holds over the events.
  template <class Pred>
  bool wait_events(Pred pred) {
    // The predicate runs with mu held, so it must not lock mu itself. A false result means that
    // ten seconds of real time passed, whatever the manual clock says.
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return pred(events); });
  }
  template <class Pred>
  bool wait_until(Pred pred) {
    // For conditions that nobody signals, such as a count in the registry or an answer from
    // redis-cli. It polls without holding mu and takes its deadline from the steady clock, since
    // the manual clock stands still unless a test moves it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Asks the server itself, which answers with the channel name and the count on separate lines.
  // Pub/sub keeps nothing for later, so a message published before the subscription is in place
  // would be lost and the counts below would never be reached.
  bool subscribed(int n = 1) {
    return wait_until([&] { return cli({"PUBSUB", "NUMSUB", channel}) == channel + "\n" + std::to_string(n); });
  }
  // Pipes n commands into one redis-cli, so they travel over one connection and keep their order:
  // publish(600, "m") sends m1 to m600.
  void publish(int n, const std::string& prefix) {
    std::string script = "for i in $(seq 1 " + std::to_string(n) + "); do echo \"PUBLISH " + channel + " " + prefix +
                         "$i\"; done | redis-cli -h 127.0.0.1 -p " + std::to_string(port_) + " > /dev/null";
    int rc = -1;
    capture_output({"bash", "-c", script}, &rc);
    // A fatal check in a helper returns from the helper alone; the calling test goes on.
    ASSERT_EQ(rc, 0);
  }
  // Looks at the last event only, so a test that needs exactly one final event has to count them
  // itself.
  static bool ended(const std::vector<Json>& e) { return !e.empty() && e.back()["ended"] == true; }
};

}  // namespace

TEST_F(LiveViews, WindowsPausesAndStop) {
  add_user("listener", {"nopass", "~*", "&*", "+@all"});
  const auto session = connect("listener");
  SubscribeRequest request;
  request.channels = {channel};
  const auto id = start_subscription(*state, session, request, sink());
  ASSERT_TRUE(subscribed());

  // 600 messages read in one window: the newest 500 are sent, 100 counted as dropped.
  publish(600, "m");
  // The window stays open while the clock stands still. Waiting until 600 messages are read before
  // moving it puts them in one window; moving it sooner could split them over two events and
  // change the dropped count.
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 600u; }));
  clock.advance(250ms);
  ASSERT_TRUE(wait_events([](const auto& e) { return !e.empty(); }));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e["liveId"], id);
    EXPECT_EQ(e["messages"].size(), 500u);
    EXPECT_EQ(e["dropped"], 100);
    // Numbering starts at 1, so with the oldest 100 gone the first message kept is m101 and the
    // last is m600.
    EXPECT_EQ(e["messages"][0]["payload"]["text"], "m101");
    EXPECT_EQ(e["messages"][499]["payload"]["text"], "m600");
    EXPECT_EQ(e["messages"][0]["channel"], channel);
    EXPECT_EQ(e["messages"][0]["kind"], "message");
    EXPECT_FALSE(e["ended"]);
  }

  // Paused: read and counted, not sent.
  state->live().pause(id, true);
  publish(20, "p");
  // The read count is a running total over the life of the view, 600 + 20, and it goes on rising
  // during a pause.
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 620u; }));
  clock.advance(250ms);
  ASSERT_TRUE(wait_events([](const auto& e) { return e.size() >= 2; }));
  {
    std::lock_guard lock(mu);
    // A paused window still produces an event: it has no messages, and the 20 that were held back
    // appear as dropped.
    EXPECT_EQ(events[1]["messages"], Json::array());
    EXPECT_EQ(events[1]["dropped"], 20);
  }
  state->live().pause(id, false);
  publish(1, "after");
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 621u; }));
  clock.advance(250ms);
  ASSERT_TRUE(wait_events([](const auto& e) { return e.size() >= 3; }));

  // Stop: one final event, nothing after it.
  publish(5, "late");
  state->live().stop(id);
  ASSERT_TRUE(wait_events(ended));
  std::lock_guard lock(mu);
  const auto& last = events.back();
  EXPECT_EQ(last, (Json{{"liveId", id}, {"messages", Json::array()}, {"dropped", 0}, {"error", nullptr}, {"ended", true},
                        {"notice", nullptr}}));
  int finals = 0;
  for (const auto& e : events) finals += e["ended"] == true;
  // Counted over the whole list, because ended() would also be satisfied by a second final event.
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(state->live().size(), 0u);
}

TEST_F(LiveViews, EndsWithTheReason) {
  // The rule resetchannels removes access to channels and &allowed then gives back a single one,
  // so the fixture's channel is refused although +@all permits the command.
  add_user("no-channels", {"nopass", "~*", "resetchannels", "&allowed", "+@all"});
  add_user("closer", {"nopass", "~*", "&*", "+@all"});
  // The cache refuses the channel: the final event quotes the user's channel rules.
  const auto limited = connect("no-channels");
  SubscribeRequest refused;
  refused.channels = {channel};
  // The quoted rules come from this list in the request, which is why the sentence below names
  // "allowed".
  refused.aclChannels = {"allowed"};
  start_subscription(*state, limited, refused, sink());
  ASSERT_TRUE(wait_events(ended));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(events.back()["error"], "This user may not subscribe to that channel. Its channel rules are: allowed.");
    // Without this the old final event would satisfy the next wait before the second view had
    // ended.
    events.clear();
  }

  // The tunnel stopping ends the view.
  const auto session = connect("closer");
  SubscribeRequest request;
  request.patterns = {channel + "*"};
  start_subscription(*state, session, request, sink());
  // NUMPAT counts pattern subscriptions on the whole server, so a count other than 0 shows that
  // the view is subscribed before its tunnel is taken away.
  ASSERT_TRUE(wait_until([&] { return cli({"PUBSUB", "NUMPAT"}) != "0"; }));
  manager->take_running(tunnel_id);
  ASSERT_TRUE(wait_events(ended));
  {
    std::lock_guard lock(mu);
    // The reason names the tunnel, not a lost connection, although the view loses its connection
    // too.
    EXPECT_EQ(events.back()["error"], "The tunnel stopped, so the subscription ended.");
  }

  // Refusals before anything starts.
  SubscribeRequest none;
  try {
    // With neither channels nor patterns the call itself throws, so the refusal reaches the caller
    // directly and not as an event.
    start_subscription(*state, session, none, sink());
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "Add a channel or a pattern to subscribe to.");
  }
  // Closing the session stops its views.
  run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(tls_port_));
  {
    std::lock_guard lock(mu);
    events.clear();
  }
  request.patterns = {channel + "-closing*"};
  start_subscription(*state, session, request, sink());
  // Closing follows straight after the start, so the view may still be connecting; it must send
  // its final event in that case too.
  state->close(session);
  ASSERT_TRUE(wait_events(ended));
  std::lock_guard lock(mu);
  // Closing a session is an ordinary end, so the error is null, unlike the end caused by the
  // tunnel.
  EXPECT_TRUE(events.back()["error"].is_null());
}

TEST_F(LiveViews, StreamTailSurvivesAKilledConnection) {
  add_user("tailer", {"nopass", "~*", "&*", "+@all"});
  const std::string key = channel + ":stream";
  // This entry exists before the tail starts. With no start position given the tail shows new
  // entries only, so 1-1 must not appear in the ids below.
  cli({"XADD", key, "1-1", "f", "before"});
  const auto session = connect("tailer");
  // The key named twice is tailed once.
  const auto id = start_stream_tail(*state, session, StreamRequest{{encode_base64(key), encode_base64(key)}, std::nullopt}, sink());
  // Waits until the server lists a client whose last command is XREAD. An entry added before the
  // tail has settled its starting point could count as old and never be shown.
  ASSERT_TRUE(wait_until([&] { return cli({"CLIENT", "LIST"}).find("cmd=xread") != std::string::npos; }));
  cli({"XADD", key, "2-1", "f", "one"});
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 1u; }));
  // Cuts the connections of this user at the server. The next two entries may be written while the
  // tail is disconnected, so it can only find them by resuming after 2-1, the last id it read.
  cli({"CLIENT", "KILL", "USER", "tailer"});
  cli({"XADD", key, "3-1", "f", "two"});
  cli({"XADD", key, "4-1", "f", "three"});
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 3u; }));
  // Each round's entries go out at the start of the next, the last round's before the stop is seen.
  cli({"XADD", key, "5-1", "f", "four"});
  // Waiting after each entry puts 5-1 and 6-1 in separate rounds, so the start of a later round
  // has sent 5-1 before the stop is given.
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 4u; }));
  cli({"XADD", key, "6-1", "f", "five"});
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 5u; }));
  state->live().stop(id);
  ASSERT_TRUE(wait_events(ended));
  std::lock_guard lock(mu);
  std::vector<std::string> ids;
  int notices = 0;
  for (const auto& e : events) {
    for (const auto& m : e["messages"]) ids.push_back(m["id"]);
    // The comparison adds 1 for each match; one killed connection must lead to exactly one notice.
    notices += e["notice"] == "Reconnected to the cache; the tail continues from the last entry it showed.";
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"2-1", "3-1", "4-1", "5-1", "6-1"})) << "no gap, no repeat, nothing from before the start";
  EXPECT_EQ(notices, 1);
  ASSERT_FALSE(events.empty());
  const auto& first = events.front()["messages"][0];
  EXPECT_EQ(first["kind"], "entry");
  EXPECT_EQ(first["channel"], key);
  // A stream entry carries its data in fields, so the payload is a null preview.
  EXPECT_EQ(first["payload"]["encoding"], "null");
  EXPECT_EQ(first["fields"].size(), 1u);
  EXPECT_EQ(first["fields"][0]["value"]["text"], "one");
  // The field name "f" and the value "one" make 1 + 3 = 4.
  EXPECT_EQ(first["size"], 4);
  EXPECT_TRUE(events.back()["error"].is_null());
}

TEST_F(LiveViews, StreamTailStopsAtOnceAndEndsAfterFiveFailures) {
  add_user("tail-stop", {"nopass", "~*", "&*", "+@all"});
  const auto session = connect("tail-stop");
  const std::string key = channel + ":quiet";
  const auto id = start_stream_tail(*state, session, StreamRequest{{encode_base64(key)}, "latest"}, sink());
  // The stop has to arrive while XREAD is blocking; given any earlier it would not show that a
  // blocked read can be cut short.
  ASSERT_TRUE(wait_until([&] { return cli({"CLIENT", "LIST"}).find("cmd=xread") != std::string::npos; }));
  const auto stopped_at = std::chrono::steady_clock::now();
  state->live().stop(id);
  ASSERT_TRUE(wait_events(ended));
  // Measured in real time: a stop that waited for the blocking read to run out could take up to 5
  // s and would miss this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 2s) << "not after the 5 s block";
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(events.back()["error"].is_null());
    events.clear();
  }

  // A cache that hangs up on every XREAD: four reconnections, then the fifth failure ends it.
  ScriptedCache closing(Json::array({Json{{"close", true}}}));
  ASSERT_GT(closing.port(), 0);
  // The same tunnel id now leads to the scripted cache, so connections opened from here on reach
  // it instead of redis-server.
  run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(closing.port()));
  start_stream_tail(*state, session, StreamRequest{{encode_base64(key)}, "0-0"}, sink());
  ASSERT_TRUE(wait_events(ended));
  std::lock_guard lock(mu);
  int notices = 0;
  for (const auto& e : events) notices += e["notice"] == "Reconnected to the cache; the tail continues from the last entry it showed.";
  // A notice follows each successful reconnection. Failures one to four are each followed by one,
  // and the fifth ends the view, so there are four notices and not five.
  EXPECT_EQ(notices, 4);
  const auto error = events.back()["error"].get<std::string>();
  // The hang-up can be noticed in more than one way, and both sentences are accepted because the
  // test can't fix which one it will be.
  EXPECT_TRUE(error == "The cache closed the connection." || error == "The connection to the cache was lost.") << error;

  // Refusals before anything starts.
  struct Case {
    StreamRequest request;
    std::string sentence;
  };
  // The same key 21 times would be a single stream once repeats are removed, yet it is refused:
  // the limit of 20 applies to the list as given.
  std::vector<std::string> many(21, encode_base64("k"));
  // Both ends of the range, then a key that is not base64, an id with nothing after its dash, and
  // a start that is neither "latest" nor an id.
  for (const auto& c : std::vector<Case>{{{{}, std::nullopt}, "Choose between 1 and 20 streams to tail."},
                                         {{many, std::nullopt}, "Choose between 1 and 20 streams to tail."},
                                         {{{"!"}, std::nullopt}, "The key is not valid."},
                                         {{{encode_base64("k")}, "1-"}, "Start from \"latest\" or an entry id like 1700000000000-0."},
                                         {{{encode_base64("k")}, "abc"}, "Start from \"latest\" or an entry id like 1700000000000-0."}}) {
    try {
      start_stream_tail(*state, session, c.request, sink());
      ADD_FAILURE() << c.sentence;
    } catch (const CacheError& e) {
      EXPECT_EQ(e.what(), c.sentence);
    }
  }
}

TEST_F(LiveViews, DiscoveryTalliesAndChannelListing) {
  add_user("finder", {"nopass", "~*", "&*", "+@all"});
  // ACL rules apply from left to right, so -pubsub has to follow +@all to take effect.
  add_user("no-pubsub", {"nopass", "~*", "&*", "+@all", "-pubsub"});
  const auto session = connect("finder");
  const std::string pattern = channel + ":*";
  std::optional<Json> answer;
  // The call returns only when listening ends, and that depends on the clock this test moves, so
  // it runs on a thread of its own. The answer is read after join(), which makes the access to it
  // ordered.
  std::thread listening([&] {
    // The pattern is also in the list of rules, as the request check demands an exact match.
    answer = run_task(rt, discover_channels(*state, session, DiscoverRequest{5, pattern, {"other", pattern}}));
  });
  ASSERT_TRUE(wait_until([&] { return cli({"PUBSUB", "NUMPAT"}) != "0"; }));
  // 1,001 channels, the first of them twice.
  std::string script = "for i in $(seq 0 1000); do echo \"PUBLISH " + channel + ":c$i x\"; done; echo \"PUBLISH " + channel +
                       ":c0 x\"";
  int rc = -1;
  capture_output({"bash", "-c", "{ " + script + "; } | redis-cli -h 127.0.0.1 -p " + std::to_string(port_) + " > /dev/null"}, &rc);
  ASSERT_EQ(rc, 0);
  std::string live_id;
  ASSERT_TRUE(wait_until([&] {
    // Discovery is registered as a live view but does not hand out its id, so the id is taken from
    // the registry, where it is the only view at this point.
    const auto ids = state->live().live_ids();
    if (ids.size() == 1) live_id = ids[0];
    return !live_id.empty();
  }));
  const bool all_read = wait_until([&] { return state->live().messages_read(live_id) == 1002u; });
  // A check that doesn't return: the clock still has to move and the thread has to be joined,
  // because destroying a joinable std::thread ends the process.
  EXPECT_TRUE(all_read) << state->live().messages_read(live_id).value_or(0);
  // Listening ends when the clock passes its five seconds.
  clock.advance(5000ms);
  listening.join();
  ASSERT_TRUE(answer);
  EXPECT_TRUE((*answer)["notice"].is_null());
  EXPECT_EQ((*answer)["messages"], 1002);
  EXPECT_EQ((*answer)["more"], true);
  // There are 1001 different channels, c0 to c1000, and the list stops at 1000, while the 1002
  // messages above include those of the channel left out.
  ASSERT_EQ((*answer)["channels"].size(), 1000u);
  EXPECT_EQ((*answer)["channels"][0], (Json{{"name", channel + ":c0"}, {"messages", 2}}));
  EXPECT_EQ(state->live().size(), 0u);

  // Channels with subscribers, listed in byte order.
  SubscribeRequest request;
  // Subscribed with b before a, so the sorted answer below can't simply be the order of the
  // request.
  request.channels = {channel + ":b", channel + ":a"};
  const auto id = start_subscription(*state, session, request, sink());
  ASSERT_TRUE(wait_until([&] { return cli({"PUBSUB", "NUMSUB", channel + ":b"}) == channel + ":b\n1"; }));
  EXPECT_EQ(run_task(rt, pubsub_channels(*state, session, channel + ":*", false)), (Json::array({channel + ":a", channel + ":b"})));
  state->live().stop(id);
  const auto limited = connect("no-pubsub");
  try {
    // The last argument asks for sharded channels, which is why the refusal names
    // +pubsub|shardchannels. No pattern is given here.
    run_task(rt, pubsub_channels(*state, limited, std::nullopt, true));
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "This user can't list channels (it needs +pubsub|shardchannels); type a channel or pattern instead.");
  }
}

}  // namespace live_views_itest
