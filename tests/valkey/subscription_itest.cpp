// Channel subscriptions against redis-server over TLS through a stand-in tunnel, with redis-cli
// publishing: windows of at most 500 messages, pause counts, stop and the tunnel stopping, and
// the cache refusing a channel. The window clock is moved by the test.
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
#include "valkey/subscription.hpp"
#include "valkey/valkey_texts.hpp"
#include "valkey_tunnel.hpp"

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;
using namespace std::chrono_literals;

namespace {

// Fixture that joins a runtime, a tunnel manager and a ValkeyState driven by a manual clock. Live
// events arrive through sink() and are collected in events, which is shared with the test body and
// touched only with mu held.
struct LiveViews : RedisPeer {
  Runtime rt{Runtime::Options{1, 1}};
  TempDir dir;
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  ManualClock clock;
  std::unique_ptr<ValkeyState> state;
  std::string tunnel_id;
  // The process id keeps test runs that share a server out of each other's channels.
  std::string channel = "live" + std::to_string(::getpid());

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Json> events;

  void SetUp() override {
    RedisPeer::SetUp();
    // A skip in the base SetUp only returns from that function, so the rest has to be left out
    // here.
    if (IsSkipped()) return;
    tunnel_id = save_valkey_tunnel(*manager, tls_host_);
    run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(tls_port_));
    CacheTimers t;
    // The state keeps using this clock by pointer, so windows close when a test calls advance, not
    // as real time passes.
    t.clock = &clock;
    t.open = 5s;
    t.reply = 5s;
    t.confirm = 5s;
    t.live_read = 50ms;
    state = std::make_unique<ValkeyState>(&rt, t);
  }
  void TearDown() override {
    // The sinks hold this, and mu, cv and events are declared after state, so they would be
    // destroyed before it. Resetting here ends the state while they still exist.
    state.reset();
    RedisPeer::TearDown();
  }

  std::string connect(const std::string& user) {
    CacheAuth a;
    a.cache_name = "calderix-test";
    a.user_id = user;
    a.region = "us-east-1";
    aws::Credentials keys;
    keys.access_key_id = "AKIDEXAMPLE";
    keys.secret_access_key = "secret";
    a.config.credentials = aws::static_credentials(keys);
    TunnelTarget target{tunnel_id, tls_host_, manager.get(), 6379};
    auto connection = run_task(rt, open_connection(target, a, state->timers()));
    return state->register_session(std::make_shared<ValkeySession>(
        target, a, CacheIdentity{kTestCacheArn, "calderix-test", user}, std::move(connection)));
  }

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
    // The predicate runs with mu held, so it must not lock mu itself. It is checked before the
    // first wait, so events that came earlier count too.
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return pred(events); });
  }
  template <class Pred>
  bool wait_until(Pred pred) {
    // For conditions that do not notify cv, such as counters and the server's own state. The
    // deadline uses the real clock, as the manual one stands still unless a test moves it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  bool subscribed(int n = 1) {
    // NUMSUB prints the channel and its subscriber count on two lines. Waiting for it matters
    // because Redis does not store published messages: one sent before the subscription is active
    // is lost.
    return wait_until([&] { return cli({"PUBSUB", "NUMSUB", channel}) == channel + "\n" + std::to_string(n); });
  }
  void publish(int n, const std::string& prefix) {
    // One redis-cli process sends all the commands in order, so publish(600, "m") delivers m1 to
    // m600 in sequence.
    std::string script = "for i in $(seq 1 " + std::to_string(n) + "); do echo \"PUBLISH " + channel + " " + prefix +
                         "$i\"; done | redis-cli -h 127.0.0.1 -p " + std::to_string(port_) + " > /dev/null";
    int rc = -1;
    capture_output({"bash", "-c", script}, &rc);
    ASSERT_EQ(rc, 0);
  }
  // Looks at the last event only, so a test that waits for a second ending has to clear the list
  // first.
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
  // The clock moves only after all 600 have been read; advancing earlier would split them over two
  // windows and change both counts.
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
    // With 600 read and 500 kept, m1 to m100 are gone and the window begins at m101.
    EXPECT_EQ(e["messages"][0]["payload"]["text"], "m101");
    EXPECT_EQ(e["messages"][499]["payload"]["text"], "m600");
    EXPECT_EQ(e["messages"][0]["channel"], channel);
    EXPECT_EQ(e["messages"][0]["kind"], "message");
    EXPECT_FALSE(e["ended"]);
  }

  // Paused: read and counted, not sent.
  state->live().pause(id, true);
  publish(20, "p");
  // The read count runs on across windows and pauses, 600 + 20, whereas the dropped count below
  // covers this window alone.
  ASSERT_TRUE(wait_until([&] { return state->live().messages_read(id) == 620u; }));
  clock.advance(250ms);
  ASSERT_TRUE(wait_events([](const auto& e) { return e.size() >= 2; }));
  {
    std::lock_guard lock(mu);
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
  // The clock is not advanced after the late messages, and the final event carries none of them
  // and does not count them as dropped.
  EXPECT_EQ(last, (Json{{"liveId", id}, {"messages", Json::array()}, {"dropped", 0}, {"error", nullptr}, {"ended", true},
                        {"notice", nullptr}}));
  int finals = 0;
  for (const auto& e : events) finals += e["ended"] == true;
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(state->live().size(), 0u);
}

TEST_F(LiveViews, EndsWithTheReason) {
  add_user("no-channels", {"nopass", "~*", "resetchannels", "&allowed", "+@all"});
  add_user("closer", {"nopass", "~*", "&*", "+@all"});
  // The cache refuses the channel: the final event quotes the user's channel rules.
  const auto limited = connect("no-channels");
  SubscribeRequest refused;
  refused.channels = {channel};
  // The sentence repeats the rule as the request lists it, without the & of the server's own
  // notation.
  refused.aclChannels = {"allowed"};
  start_subscription(*state, limited, refused, sink());
  ASSERT_TRUE(wait_events(ended));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(events.back()["error"], "This user may not subscribe to that channel. Its channel rules are: allowed.");
    // Without this the next wait for an ending would be met at once by the old final event.
    events.clear();
  }

  // The tunnel stopping ends the view.
  const auto session = connect("closer");
  SubscribeRequest request;
  request.patterns = {channel + "*"};
  start_subscription(*state, session, request, sink());
  // NUMPAT counts patterns over the whole server and names none, so any number above zero has to
  // do.
  ASSERT_TRUE(wait_until([&] { return cli({"PUBSUB", "NUMPAT"}) != "0"; }));
  manager->take_running(tunnel_id);
  ASSERT_TRUE(wait_events(ended));
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(events.back()["error"], texts::kTunnelStoppedSubscription);
  }

  // Refusals before anything starts.
  SubscribeRequest none;
  // A request with neither channels nor patterns throws from the call itself instead of reporting
  // through an event.
  try {
    start_subscription(*state, session, none, sink());
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), texts::kAddChannel);
  }
  // Closing the session stops its views.
  run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(tls_port_));
  {
    std::lock_guard lock(mu);
    events.clear();
  }
  request.patterns = {channel + "-closing*"};
  start_subscription(*state, session, request, sink());
  // Closes without waiting for the subscription to become active, so the view has to end properly
  // at whatever stage it has reached.
  state->close(session);
  ASSERT_TRUE(wait_events(ended));
  std::lock_guard lock(mu);
  // An ending that was asked for has no error, unlike the stopped tunnel above.
  EXPECT_TRUE(events.back()["error"].is_null());
}
