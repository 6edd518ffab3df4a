// Running tunnels end to end: the fake AWS endpoint's SSM API and the fake agent behind it,
// carrying bytes to a loopback echo server standing in for the destination; every timer scaled.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "aws/http/http_client.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/resident_memory.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "tunnels/tunnel_itest_support.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_start.hpp"
#include "tunnels/tunnel_streams.hpp"
#include "tunnels/tunnel_test.hpp"

namespace tunnel_start_itest {

using namespace calderix;
using namespace calderix::tunnels;
using namespace calderix::testing;
using namespace std::chrono_literals;
using ssm::test::read_some;
using ssm::test::write_all;

namespace {

// Gets an unused loopback port by binding to port 0, which `a` holds after its zero
// initialisation, and reading back what the kernel picked. The socket is closed before the return,
// so the number is not reserved. Callers either bind it soon afterwards or use it as a port where
// nothing listens.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The kernel fills in the port in network byte order, so it is turned round before callers print
  // it or pass it to connect_local, which converts it again.
  return ntohs(a.sin_port);
}

// A blocking client connection to 127.0.0.1:port; -1 when refused.
int connect_local(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The descriptor is closed on the failing path too, so a refused attempt leaves nothing open and
  // callers need to close only results of 0 or more.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Each test saves a definition with save(), starts it on `rt` with start(), and then polls view(),
// because a successful start says only that the tunnel was accepted. Sessions connect or fail
// afterwards, and that shows up in the snapshot's state and reason. What AWS was asked to do is
// read back from the fake's recorded requests.
class TunnelStart : public FakeAwsSuite<TunnelStart> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // GoogleTest runs TearDown even when SetUp skipped, so both methods check IsSkipped() before
    // they touch the tunnels.
    if (IsSkipped()) return;
    use_fake_ssm(home, fake());
    // The default HTTP client outlives this fixture while the pool belongs to `rt`, a member.
    // TearDown therefore sets the pool back to null before `rt` is destroyed.
    aws::default_http_client()->set_pool(&rt.blocking_pool());
    // Both destination names lead to the one echo server. Tests that need a real service, a silent
    // peer or a closed port post their own map.
    fake().control("POST", "/ssm/destinations",
                   {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo.port())},
                    {"cache.internal:6379", "127.0.0.1:" + std::to_string(echo.port())}});
    // The limits are related: the watchdog looks every 20 ms, so it gets several looks within the
    // 300 ms idle limit. The 3 s handshake limit leaves room for a slow machine, and tests that
    // wait for it to run out shorten it to 300 ms first.
    TunnelTimings t;
    t.session = ssm::test::fast_timings();
    t.session.backoff = {50ms, 50ms, 50ms, 50ms, 50ms};
    t.handshake_limit = 3s;
    t.terminate_limit = 2s;
    t.watchdog_tick = 20ms;
    t.idle_limit = 300ms;
    manager->set_timings(t);
  }
  void TearDown() override {
    // Tunnels are stopped first, while the runtime, the HTTP pool and the fake are still in place,
    // since ending a session sends requests through them.
    if (!IsSkipped()) run_task(rt, stop_all_tunnels(*manager));
    aws::default_http_client()->set_pool(nullptr);
    forget_fake_ssm();
  }

  Json agent() { return fake().control("GET", "/ssm/agent"); }
  // Session ids in the order the fake recorded their TerminateSession requests. They add up over
  // the whole test unless fake().reset() is called, so a test with several cases either resets
  // between them or expects the total.
  std::vector<std::string> terminated_ids() {
    std::vector<std::string> out;
    for (const auto& r : fake().requests())
      if (r["operation"] == "TerminateSession") out.push_back(r["params"]["SessionId"].get<std::string>());
    return out;
  }

  std::string save(SavedTunnel t) {
    auto saved = manager->save_definition(std::move(t));
    // GoogleTest evaluates the streamed message only when the expectation fails, so
    // std::get<std::string> runs only when the variant does not hold Json. The same pattern is
    // used for results throughout these tests.
    EXPECT_TRUE(std::holds_alternative<Json>(saved)) << std::get<std::string>(saved);
    // The new id is taken from the last tunnel in the snapshot. This holds only while nothing else
    // saves at the same time, so tests with several threads save all their definitions before
    // starting the threads.
    return manager->snapshot_json()["tunnels"].back()["id"].get<std::string>();
  }
  SavedTunnel tunnel(std::string name, std::vector<Forward> forwards = {{"db.internal", 5432}}) {
    SavedTunnel t;
    t.name = std::move(name);
    t.profile = "dev";
    t.region = "eu-west-1";
    t.instance_id = "i-0123456789abcdef0";
    t.forwards = std::move(forwards);
    return t;
  }
  std::variant<Json, std::string> start(const std::string& id) { return run_task(rt, start_saved_tunnel(manager, id)); }
  Json view(const std::string& id) {
    // The snapshot is kept in a named variable because the loop refers into it; looping over a
    // member of a temporary would leave the reference dangling. An unknown id returns the whole
    // snapshot, so a dump in a failure message still shows what the manager holds.
    const Json snapshot = manager->snapshot_json();
    for (const Json& t : snapshot["tunnels"])
      if (t["id"] == id) return t;
    return snapshot;
  }
  // `done` is called again after the loop, so a condition that comes true during the last sleep
  // still counts. It follows that `done` must be repeatable and free of side effects, and that the
  // condition has to stay true once reached.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return done();
  }
  // A saved tunnel with a local listener on port, started and listening; its id, or empty
  // after a failed expectation.
  std::string start_listening(std::string name, std::uint16_t port) {
    auto t = tunnel(std::move(name));
    t.local_access = true;
    t.local_port = port;
    const auto id = save(t);
    auto started = start(id);
    EXPECT_TRUE(std::holds_alternative<Json>(started)) << std::get<std::string>(started);
    EXPECT_TRUE(wait_state(id, "connected")) << view(id).dump();
    // The connected state can be reported before the listener is open, so a non-null `local` is
    // what tells the caller that connecting to the port will work. Callers must check the returned
    // id for emptiness before using it.
    if (!wait_for([&] { return !view(id)["sessions"][0]["local"].is_null(); })) return {};
    return id;
  }
  // Waits until the tunnel's state is `state`.
  bool wait_state(const std::string& id, const std::string& state, std::chrono::milliseconds limit = 10s) {
    return wait_for([&] { return view(id)["state"] == state; }, limit);
  }

  TempHome home;
  TempDir data;
  // With true the server sends back what it reads. Tests that want a peer which accepts and then
  // says nothing construct it with false.
  ssm::test::TcpServer echo{true};
  Runtime rt{Runtime::Options{3, 2}};
  std::mutex events_mu;
  std::vector<Json> events;
  // The callback uses `events_mu` and `events` through `this`. Both are declared above the
  // manager, so they exist before it is loaded and are destroyed after the fixture has dropped its
  // reference to it.
  std::shared_ptr<TunnelManager> manager = load_tunnel_manager(data.path(), [this](const Json& s) {
    std::lock_guard lock(events_mu);
    events.push_back(s);
  });
};

TEST_F(TunnelStart, LocalListenerCarriesConnectionsUntilTheStop) {
  const std::uint16_t port = free_port();
  const auto id = start_listening("orders-db", port);
  ASSERT_FALSE(id.empty());
  const Json session = view(id)["sessions"][0];
  EXPECT_EQ(session["local"], "127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(session["localError"].is_null());
  EXPECT_EQ(manager->sessions_in_use(), 1u);

  // Several connections at once through the listener, and one through the program's own client call.
  std::vector<int> fds;
  // All three connections are opened before any of them sends, so they are open together. Each
  // then sends a different text, "select 0" to "select 2", and an answer delivered to the wrong
  // connection would not match.
  for (int i = 0; i < 3; ++i) fds.push_back(connect_local(port));
  for (std::size_t i = 0; i < fds.size(); ++i) {
    ASSERT_GE(fds[i], 0);
    const std::string message = "select " + std::to_string(i);
    write_all(fds[i], message);
    EXPECT_EQ(read_some(fds[i], message.size()), message);
  }
  // The definition says "db.internal", so this call also shows that the destination's host is
  // matched without regard to case.
  auto direct = connect_through_tunnel(*manager, id, "DB.internal", 5432);
  ASSERT_TRUE(std::holds_alternative<ssm::LocalStream>(direct));
  write_all(std::get<ssm::LocalStream>(direct).fd(), "ping");
  EXPECT_EQ(read_some(std::get<ssm::LocalStream>(direct).fd(), 4), "ping");

  // Starting it again changes nothing.
  const auto session_id = view(id)["sessions"][0]["sessionId"].get<std::string>();
  ASSERT_TRUE(std::holds_alternative<Json>(start(id)));
  EXPECT_EQ(view(id)["sessions"][0]["sessionId"], session_id);

  run_task(rt, stop_running_tunnel(*manager, id));
  EXPECT_EQ(view(id)["state"], "stopped");
  // Four client connections were carried, yet exactly one session is ended, and it is the one seen
  // before the second start. A session belongs to a forward, not to a connection.
  EXPECT_EQ(terminated_ids(), std::vector<std::string>{session_id});
  // The stop cuts the connections it carried: their programs see a reset, not a complete answer.
  for (int fd : fds) {
    EXPECT_TRUE(ssm::test::reads_reset(fd, 5s));
    ::close(fd);
  }
  // Nothing listens on the port any more, so the listener went away together with the connections
  // it had accepted.
  EXPECT_EQ(connect_local(port), -1);
  EXPECT_EQ(manager->sessions_in_use(), 0u);
}

// A thousand connections at once through the local listener, each carrying 16 KiB there and
// back, then all closed: the memory they took goes back to the system, and resident memory comes
// down to within twice what it was before them.
TEST_F(TunnelStart, ABurstOfConnectionsGivesItsMemoryBack) {
  const std::uint16_t port = free_port();
  const auto id = start_listening("orders-db", port);
  ASSERT_FALSE(id.empty());
  const std::string data(16384, 'q');
  {
    // One full round trip before the baseline is taken, so that memory allocated on first use
    // counts in `before` and not as growth caused by the burst.
    const int warm = connect_local(port);
    write_all(warm, data);
    ASSERT_EQ(read_some(warm, data.size()), data);
    ::close(warm);
  }
  const std::uint64_t before = resident_bytes();
  const std::uint64_t threads = thread_count();
  std::vector<int> fds;
  for (int i = 0; i < 1000; ++i) {
    fds.push_back(connect_local(port));
    ASSERT_GE(fds.back(), 0) << i;
  }
  // Everything is written before anything is read, so that the data of all the connections is
  // under way together: 1000 times 16384 bytes, about 16 MB in each direction.
  for (int fd : fds) write_all(fd, data);
  std::size_t echoed = 0;
  // The comparison adds 1 for a complete echo and 0 otherwise, so one short answer does not end
  // the test and the total shows how many connections failed.
  for (int fd : fds) echoed += read_some(fd, data.size(), 30s) == data;
  EXPECT_EQ(echoed, fds.size());
  // Sampled while every connection is still open; after the closing loop the figure could already
  // be falling.
  const std::uint64_t peak = resident_bytes();
  for (int fd : fds) ::close(fd);
  // The destination stand-in serves each connection on a thread of this process: it has let
  // them all go once the agent has closed them.
  EXPECT_TRUE(wait_for([&] { return thread_count() <= threads; }, 30s));
  // Polled only after the echo threads have gone, because their stacks count as resident memory
  // too. With 60 MB before the burst, for example, this waits for 120 MB or less.
  const bool returned = wait_for([&] { return resident_bytes() <= 2 * before; }, 30s);
  const std::uint64_t after = resident_bytes();
  std::cout << "resident before " << before / 1000000 << " MB, with the connections " << peak / 1000000
            << " MB, after " << after / 1000000 << " MB\n";
  // Guards the test itself. The burst must add more than 64 MiB, roughly 67 KB for each
  // connection; with less growth, the check that memory came back could pass without anything
  // having been released.
  EXPECT_GT(peak, before + (64u << 20)) << "the connections took too little memory to show anything";
  EXPECT_TRUE(returned) << "resident memory stayed at " << after / 1000000 << " MB from " << before / 1000000 << " MB";
}

TEST_F(TunnelStart, SessionLimit) {
  // `in_use` is put into reserved_sessions against the limit of 6, and each forward needs one
  // session. With 5 in use one is free, which is enough for one forward but not for two. With 8 in
  // use the free count is reported as 0, not as an unsigned wrap-around, and the wording changes
  // between "session" and "sessions".
  struct Case {
    std::uint64_t in_use;
    std::size_t forwards;
    std::string refusal;  // empty: starts
  } cases[] = {
      {6, 1, "Starting 'orders-db' needs 1 SSM session but only 0 of 6 are free. Stop another tunnel or raise the limit."},
      {5, 2, "Starting 'orders-db' needs 2 SSM sessions but only 1 of 6 are free. Stop another tunnel or raise the limit."},
      {8, 1, "Starting 'orders-db' needs 1 SSM session but only 0 of 6 are free. Stop another tunnel or raise the limit."},
      {5, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<Forward> forwards = {{"db.internal", 5432}, {"cache.internal", 6379}};
    forwards.resize(c.forwards);
    const auto id = save(tunnel("orders-db", forwards));
    manager->reserved_sessions = c.in_use;
    auto result = start(id);
    if (c.refusal.empty()) {
      EXPECT_TRUE(std::holds_alternative<Json>(result));
      EXPECT_TRUE(wait_state(id, "connected"));
    } else {
      EXPECT_EQ(std::get<std::string>(result), c.refusal);
      EXPECT_EQ(view(id)["state"], "stopped");
    }
    // The cases share one manager, so the reserved count is cleared and the tunnel stopped,
    // leaving no session in use when the next case begins.
    manager->reserved_sessions = 0;
    run_task(rt, stop_running_tunnel(*manager, id));
  }
}

TEST_F(TunnelStart, ConcurrentStartsNeverPassTheLimit) {
  // Six one-session tunnels compete for two places, so exactly four must be refused. Fewer would
  // mean the limit was passed, and more would mean that a refused start kept a place from another
  // one.
  manager->set_max_sessions(2);
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(save(tunnel("t" + std::to_string(i))));
  std::vector<std::thread> starters;
  std::atomic<int> refused{0};
  for (const auto& id : ids)
    starters.emplace_back([&, id] {
      if (std::holds_alternative<std::string>(start(id))) ++refused;
    });
  for (auto& s : starters) s.join();
  EXPECT_EQ(refused.load(), 4);
  EXPECT_EQ(manager->sessions_in_use(), 2u);
}

TEST_F(TunnelStart, ASessionFinishingAfterItsTunnelStoppedIsTerminated) {
  const auto id = save(tunnel("late"));
  // The running record is built by hand and run_tunnel_session is called directly. That fixes an
  // order of events which otherwise depends on a stop overtaking a handshake.
  auto saved = std::get<SavedTunnel>(manager->find_saved(id));
  auto running = std::make_shared<RunningTunnel>();
  running->sessions.push_back(std::make_shared<TunnelSession>("db.internal", 5432));
  // The record is not (or no longer) in the running map when the handshake is done.
  run_task(rt, run_tunnel_session(id, saved, manager, running, running->sessions[0]));
  const auto ids = terminated_ids();
  ASSERT_EQ(ids.size(), 1u);
  // The finished session was never attached to the record. It was ended at AWS instead, which the
  // single TerminateSession above shows.
  EXPECT_EQ(running->sessions[0]->handle(), nullptr);
  EXPECT_EQ(view(id)["state"], "stopped");
}

TEST_F(TunnelStart, SessionFailures) {
  // `terminated` says whether AWS had already opened a session when the failure came. A refused
  // StartSession or missing credentials leave nothing to end, while a handshake that times out
  // leaves an open session, which must be ended.
  struct Case {
    std::function<void()> arrange;
    std::string state;
    std::string reason;
    bool terminated;
    std::string profile = "dev";
  } cases[] = {
      {[&] { fake().fail_next("StartSession", "TargetNotConnected"); }, "closed",
       "SSM cannot reach that instance. Check that it is running and its SSM agent is online.", false},
      // AWS refused the tunnel profile's access keys: the reason names that profile and the step
      // for its keys, and the tunnel waits for no sign-in.
      {[&] { fake().fault({{"kind", "expiredToken"}, {"operation", "StartSession"}, {"count", 5}}); }, "closed",
       "AWS profile 'dev' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile dev`, then try again.",
       false},
      {[&] { fake().control("POST", "/ssm/faults", {{"silence", true}}); }, "closed",
       "The bastion did not finish the SSM handshake in time.", true},
      // An SSO profile that never signed in: the tunnel waits for a sign-in of that profile.
      {[&] {
         // Append mode keeps what the config file already holds. The lambda runs only when its
         // case is reached, so the profile does not exist during the cases before it.
         std::ofstream(home.home() / ".aws" / "config", std::ios::app)
             << "[profile sso-tunnel]\nregion = eu-west-1\nsso_start_url = https://corp.example/start\n"
             << "sso_region = eu-west-1\nsso_account_id = 111122223333\nsso_role_name = Dev\n";
       },
       "signIn",
       "AWS profile 'sso-tunnel' is not signed in: it has no cached SSO token. Run `aws sso login --profile "
       "sso-tunnel`, then try again.",
       false, "sso-tunnel"},
  };
  auto t = manager->timings();
  // The silent case has to wait out the whole handshake limit, so it is cut from 3 s to 300 ms.
  t.handshake_limit = 300ms;
  manager->set_timings(t);
  for (const auto& c : cases) {
    // The reset comes before arrange(), since afterwards it would undo the fault just set. It also
    // clears the recorded requests, which makes the count of terminated sessions below one for
    // this case alone.
    fake().reset();
    c.arrange();
    auto failing = tunnel("failing");
    failing.profile = c.profile;
    const auto id = save(failing);
    // The start itself succeeds even in these cases; the failure arrives later as the tunnel's
    // state and reason.
    ASSERT_TRUE(std::holds_alternative<Json>(start(id)));
    ASSERT_TRUE(wait_state(id, c.state)) << c.reason << " " << view(id).dump();
    EXPECT_EQ(view(id)["reason"], c.reason);
    EXPECT_EQ(terminated_ids().size(), c.terminated ? 1u : 0u) << c.reason;
    EXPECT_EQ(manager->sessions_in_use(), 0u);
    fake().control("POST", "/ssm/faults", {{"silence", false}});
    run_task(rt, stop_running_tunnel(*manager, id));
  }
}

TEST_F(TunnelStart, ATakenLocalPortLeavesTheSessionUsableAndIsTriedAgain) {
  // Held through a pointer so that the test can give the port up halfway, while the tunnel is
  // running.
  auto holder = std::make_unique<ssm::test::TcpServer>(false);
  const auto port = static_cast<std::uint16_t>(holder->port());
  auto t = tunnel("taken");
  t.local_access = true;
  t.local_port = port;
  const auto id = save(t);
  ASSERT_TRUE(std::holds_alternative<Json>(start(id)));
  ASSERT_TRUE(wait_state(id, "connected")) << view(id).dump();
  // The listener is tried right after the session is attached, so its sentence can follow the state.
  const std::string taken = "Port " + std::to_string(port) + " is already in use on this computer. Choose another local port.";
  EXPECT_TRUE(wait_for([&] { return view(id)["sessions"][0]["localError"] == taken; })) << view(id).dump();
  // This call connects over the session without the local listener, so it works while the port is
  // still taken.
  auto direct = connect_through_tunnel(*manager, id, "db.internal", 5432);
  EXPECT_TRUE(std::holds_alternative<ssm::LocalStream>(direct));

  // The other program lets the port go: the listener opens at one of the next tries.
  holder.reset();
  // No second start is made here: the running tunnel has to open the listener by itself, and the
  // earlier error has to disappear with it.
  ASSERT_TRUE(wait_for([&] { return view(id)["sessions"][0]["local"] == "127.0.0.1:" + std::to_string(port); }))
      << view(id).dump();
  EXPECT_TRUE(view(id)["sessions"][0]["localError"].is_null());
  const int fd = connect_local(port);
  ASSERT_GE(fd, 0);
  write_all(fd, "through");
  EXPECT_EQ(read_some(fd, 7), "through");
  ::close(fd);
}

TEST_F(TunnelStart, WatchdogStopsIdleTunnelsButNotKeepOpenOnes) {
  const auto idle = save(tunnel("idle"));
  auto kept = tunnel("kept");
  kept.keep_open = true;
  const auto open = save(kept);
  ASSERT_TRUE(std::holds_alternative<Json>(start(idle)));
  ASSERT_TRUE(std::holds_alternative<Json>(start(open)));
  ASSERT_TRUE(wait_state(idle, "connected"));
  ASSERT_TRUE(wait_state(open, "connected"));
  // An open connection keeps a tunnel alive.
  auto held = connect_through_tunnel(*manager, idle, "db.internal", 5432);
  ASSERT_TRUE(std::holds_alternative<ssm::LocalStream>(held));
  // The watchdog is spawned only after the connection is held. Started earlier, it could stop the
  // tunnel if 300 ms went by before the connection was made.
  rt.spawn("watchdog", idle_tunnel_watchdog(manager));
  std::this_thread::sleep_for(600ms);  // twice the scaled idle limit
  EXPECT_EQ(view(idle)["state"], "connected");
  // Assigning a string destroys the stream inside the variant, which closes the connection and
  // lets the tunnel become idle.
  held = std::string();
  EXPECT_TRUE(wait_state(idle, "stopped", 5s));
  // The sleep alone was twice the idle limit and this tunnel had no connection in all that time,
  // so only keep_open explains why it is still up. It reports no idle time either.
  EXPECT_EQ(view(open)["state"], "connected");
  EXPECT_TRUE(view(open)["idleSeconds"].is_null());
}

TEST_F(TunnelStart, ExitStopsEveryTunnel) {
  const auto a = save(tunnel("a"));
  const auto b = save(tunnel("b", {{"db.internal", 5432}, {"cache.internal", 6379}}));
  ASSERT_TRUE(std::holds_alternative<Json>(start(a)));
  ASSERT_TRUE(std::holds_alternative<Json>(start(b)));
  ASSERT_TRUE(wait_state(a, "connected"));
  ASSERT_TRUE(wait_state(b, "connected"));
  // Called from outside the runtime with its executor, and the states are read right afterwards
  // without polling, so the call must not return before every tunnel has stopped. The three
  // terminated sessions are one for `a` and two for `b`.
  stop_all_tunnels_before_exit(rt.executor(), manager);
  EXPECT_EQ(view(a)["state"], "stopped");
  EXPECT_EQ(view(b)["state"], "stopped");
  EXPECT_EQ(terminated_ids().size(), 3u);
}

}  // namespace

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty therefore look the same to callers, which skip on either.
  return v ? v : "";
}

TEST_F(TunnelStart, TestProbesTheFirstDestination) {
  const std::string pg = env_or_empty("CALDERIX_TUNNEL_PG_PORT");
  const std::string redis_tls = env_or_empty("CALDERIX_TUNNEL_REDIS_TLS_PORT");
  if (pg.empty() || redis_tls.empty()) GTEST_SKIP() << "PostgreSQL or redis-server is not running (tools/services.d)";
  // One trust bundle for the agent's CA and the cache's.
  TempDir certs;
  const auto bundle = certs.path() / "bundle.pem";
  // SSL_CERT_FILE names a single file, so both CAs are joined into one PEM bundle. The temporary
  // stream closes at the end of this statement, so the bundle is complete before the variable
  // points to it.
  std::ofstream(bundle) << read_file(agent()["caFile"].get<std::string>())
                        << read_file(env_or_empty("CALDERIX_TUNNEL_REDIS_CA"));
  ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  ssm::test::TcpServer silent{false};
  // closed.internal leads to a port that was just released and has no listener, so the connection
  // is refused. The quiet names lead to a server that accepts and never answers.
  fake().control("POST", "/ssm/destinations",
                 {{"db.internal:5432", "127.0.0.1:" + pg},
                  {"cache.internal:6379", "127.0.0.1:" + redis_tls},
                  {"cache.echo:6379", "127.0.0.1:" + std::to_string(echo.port())},
                  {"cache.quiet:6379", "127.0.0.1:" + std::to_string(silent.port())},
                  {"quiet.internal:7000", "127.0.0.1:" + std::to_string(silent.port())},
                  {"closed.internal:7001", "127.0.0.1:" + std::to_string(free_port())},
                  {"echo.internal:5432", "127.0.0.1:" + std::to_string(echo.port())}});
  const std::string unreachable =
      "Cannot connect: the bastion could not reach the destination. Check that the host and port are right and that "
      "the security groups allow the bastion through.";
  // `confirmed` has three meanings. True is a destination that answered as its kind should, false
  // is a success that could not be verified, and no value means that test_tunnel returns a
  // sentence instead of Json.
  struct Case {
    TargetKind kind;
    Forward destination;
    std::string outcome;  // the detail, or the failure sentence
    std::optional<bool> confirmed;  // none: a failure
    bool silent = false;  // the destination never speaks: the probe gives up at its (shortened) limit
  } cases[] = {
      {TargetKind::Custom, {"db.internal", 5432}, "PostgreSQL answered through the tunnel.", true},
      {TargetKind::Valkey, {"cache.internal", 6379}, "The cache completed a TLS handshake through the tunnel.", true},
      // An answer that is no TLS server's.
      {TargetKind::Valkey, {"cache.echo", 6379}, unreachable + " (the TLS handshake failed)", std::nullopt},
      {TargetKind::Valkey, {"cache.quiet", 6379},
       "Cannot connect: the cache did not answer in 10 seconds. A security group is probably dropping the traffic.",
       std::nullopt, true},
      {TargetKind::Custom, {"quiet.internal", 7000},
       "The bastion accepted the connection. This destination waits for the client to speak first, so Calderix "
       "cannot confirm it is listening.",
       false, true},
      {TargetKind::Custom, {"closed.internal", 7001}, unreachable, std::nullopt},
      {TargetKind::Custom, {"echo.internal", 5432}, "The destination answered, but not as PostgreSQL does.",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Only the first destination is tested.
    auto def = tunnel("probe", {c.destination, {"other.internal", 1}});
    def.kind = c.kind;
    if (c.kind == TargetKind::Valkey) {
      def.resource = "arn:aws:elasticache:eu-west-1:123456789012:replicationgroup:orders";
      def.forwards.pop_back();
    }
    // A destination that answers (or hangs up) has ten seconds, however slow the machine; a
    // silent one is given up on after the shortened limit.
    auto t = manager->timings();
    t.plain_probe_limit = c.silent ? 200ms : 10s;
    // The sentence expected for cache.quiet says 10 seconds although the limit here is 300 ms, so
    // that text is not built from the timing.
    t.tls_probe_limit = c.silent ? 300ms : 10s;
    t.postgres_probe_limit = 10s;
    manager->set_timings(t);
    // Earlier cases have left their events in the list, so this case's own events are found by
    // their offset from here.
    const std::size_t events_before = events.size();
    auto result = run_task(rt, test_tunnel(manager, def));
    if (c.confirmed) {
      ASSERT_TRUE(std::holds_alternative<Json>(result)) << std::get<std::string>(result);
      const Json& answer = std::get<Json>(result);
      EXPECT_EQ(answer["detail"], c.outcome);
      EXPECT_EQ(answer["confirmed"], *c.confirmed);
      if (!*c.confirmed) {
        // An unconfirmed answer comes only after the probe has listened for its full 200 ms, and
        // that wait is part of the reported time.
        EXPECT_GE(answer["connectMs"].get<std::uint64_t>(), 200u);
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<Json>(result).dump();
      EXPECT_EQ(std::get<std::string>(result), c.outcome);
    }
    // Taken only after run_task has returned. The manager's callback locks the same mutex, so
    // holding it during the test would block the events being waited for.
    std::lock_guard lock(events_mu);
    ASSERT_EQ(events.size(), events_before + 2) << c.destination.host;
    // One session is taken and then given back, even for definitions with two forwards, which
    // shows that the second destination is never opened.
    EXPECT_EQ(events[events_before]["sessionsUsed"], 1);
    EXPECT_EQ(events[events_before + 1]["sessionsUsed"], 0);
  }
  // Every test ended its session.
  EXPECT_EQ(terminated_ids().size(), std::size(cases));
}

TEST_F(TunnelStart, TestRefusalsAndAHandshakeThatNeverEnds) {
  manager->set_max_sessions(1);
  manager->reserved_sessions = 1;
  // Drops events caused by the setup above, so that an empty list afterwards speaks only for the
  // refused test: it took no place and announced nothing.
  events.clear();
  EXPECT_EQ(std::get<std::string>(run_task(rt, test_tunnel(manager, tunnel("orders-db")))),
            "Starting 'orders-db' needs 1 SSM session but only 0 of 1 are free. Stop another tunnel or raise the limit.");
  EXPECT_TRUE(events.empty());
  manager->reserved_sessions = 0;

  // The definition is never saved here, so test_tunnel has to check the name itself.
  auto unnamed = tunnel("");
  EXPECT_EQ(std::get<std::string>(run_task(rt, test_tunnel(manager, unnamed))), "Give the tunnel a name of up to 64 characters.");

  auto t = manager->timings();
  t.handshake_limit = 300ms;
  manager->set_timings(t);
  fake().control("POST", "/ssm/faults", {{"silence", true}});
  EXPECT_EQ(std::get<std::string>(run_task(rt, test_tunnel(manager, tunnel("late")))),
            "The bastion did not finish the SSM handshake in time.");
  fake().control("POST", "/ssm/faults", {{"silence", false}});
  // Only the silent handshake got as far as opening a session. The count of one also shows that
  // neither refusal above reached AWS with a StartSession that needed ending.
  EXPECT_EQ(terminated_ids().size(), 1u);
  EXPECT_EQ(manager->sessions_in_use(), 0u);
  EXPECT_TRUE(fake().requests().size() > 0);
}

}  // namespace

namespace {

TEST_F(TunnelStart, PsqlThroughTheLocalListener) {
  const std::string pg = env_or_empty("CALDERIX_TUNNEL_PG_PORT");
  if (pg.empty() || ::system("command -v psql >/dev/null 2>&1") != 0) GTEST_SKIP() << "PostgreSQL is not running";
  fake().control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + pg}});
  const std::uint16_t port = free_port();
  auto t = tunnel("orders-db");
  t.local_access = true;
  t.local_port = port;
  const auto id = save(t);
  ASSERT_TRUE(std::holds_alternative<Json>(start(id)));
  ASSERT_TRUE(wait_for([&] { return !view(id)["sessions"][0]["local"].is_null(); }));
  // -X ignores the user's psqlrc, and -A with -t prints the bare value, so the whole output is
  // "42" and a newline. Errors are sent to the same stream and so appear in the failed comparison.
  const std::string command = "psql -X -A -t -h 127.0.0.1 -p " + std::to_string(port) +
                              " -U postgres -c 'select 40 + 2' 2>&1";
  std::vector<std::thread> clients;
  // Sized before the threads start, and each thread appends only to its own element, so no lock is
  // needed and the strings do not move.
  std::vector<std::string> answers(4);
  for (std::size_t i = 0; i < answers.size(); ++i)
    clients.emplace_back([&, i] {
      FILE* out = ::popen(command.c_str(), "r");
      char buf[256];
      while (std::fgets(buf, sizeof buf, out)) answers[i] += buf;
      ::pclose(out);
    });
  for (auto& c : clients) c.join();
  for (const auto& a : answers) EXPECT_EQ(a, "42\n");
}

}  // namespace

namespace {

Json broker_node(const std::string& host) { return {{"brokerNodeInfo", {{"endpoints", {host}}}}}; }

TEST_F(TunnelStart, MskStartsWithTheClusterBrokers) {
  const std::string arn = "arn:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1";
  // Listed from 40 down to 1, so the expected order can come only from sorting and not from the
  // order of the answer.
  Json forty = Json::array();
  for (int i = 40; i >= 1; --i) forty.push_back(broker_node(fmt::format("b-{}.orders.example", i)));
  std::vector<Forward> smallest;
  for (int i = 1; i <= 40; ++i) smallest.push_back({fmt::format("b-{}.orders.example", i), 9098});
  // Hosts are compared as text, so b-10 comes before b-2. Keeping the first 32 of 40 therefore
  // ends at b-38 and drops b-39, b-4, b-40 and b-5 to b-9.
  std::sort(smallest.begin(), smallest.end(), [](const Forward& a, const Forward& b) { return a.host < b.host; });
  smallest.resize(32);
  const std::vector<Forward> saved_brokers = {{"b-9.old.example", 9098}};
  // The first case spreads its nodes over two pages: B-2 is lowercased, the controller-only node
  // and the malformed "-bad" host are left out, and the repeated b-1 is kept once. The second
  // needs 32 sessions against a limit of 20. In the third the listing is denied, and the tunnel
  // starts with the brokers already saved.
  struct Case {
    Json route;
    std::vector<Forward> forwards;
    std::string refusal;  // empty: started
  } cases[] = {
      {{{"pages", {{{"nodeInfoList", {broker_node("B-2.example"), {{"controllerNodeInfo", {{"endpoints", {"c.example"}}}}},
                                      broker_node("b-1.example")}}},
                   {{"nodeInfoList", {broker_node("b-1.example"), broker_node("-bad.example")}}}}}},
       {{"b-1.example", 9098}, {"b-2.example", 9098}},
       ""},
      {{{"pages", {{{"nodeInfoList", forty}}}}},
       smallest,
       "Starting 'orders-msk' needs 32 SSM sessions but only 20 of 20 are free. Stop another tunnel or raise the limit."},
      {{{"error", {{"status", 403}, {"code", "AccessDeniedException"}}}}, saved_brokers, ""},
  };
  manager->set_max_sessions(20);
  for (const auto& c : cases) {
    fake().reset();
    Json route = c.route;
    route["method"] = "GET";
    route["path"] = "^/v1/clusters/.*/nodes$";
    route["tokenParam"] = "nextToken";
    route["tokenField"] = "nextToken";
    fake().route("kafka", route);
    // Every case is saved with the old broker, so any other host seen later must have come from
    // the cluster's answer.
    auto t = tunnel("orders-msk", saved_brokers);
    t.kind = TargetKind::Msk;
    t.resource = arn;
    const auto id = save(t);
    auto result = start(id);
    if (c.refusal.empty()) {
      EXPECT_TRUE(std::holds_alternative<Json>(result));
      std::vector<Forward> running;
      const Json shown = view(id);
      for (const Json& s : shown["sessions"]) running.push_back({s["host"].get<std::string>(), s["port"].get<std::uint16_t>()});
      EXPECT_EQ(running, c.forwards);
    } else {
      EXPECT_EQ(std::get<std::string>(result), c.refusal);
    }
    // The refreshed list is saved (and written) even when the start is refused.
    EXPECT_EQ(std::get<SavedTunnel>(manager->find_saved(id)).forwards, c.forwards);
    const auto on_disk = read_file(manager->file());
    EXPECT_EQ(on_disk.find(c.forwards[0].host) != std::string::npos, true);
    run_task(rt, stop_running_tunnel(*manager, id));
    manager->remove(id);
  }
}

}  // namespace

}  // namespace tunnel_start_itest
