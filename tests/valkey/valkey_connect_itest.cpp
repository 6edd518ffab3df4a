// valkey_connect and valkey_close through the dispatcher, against redis-server over TLS through
// a stand-in of the running tunnel. The cache's users here have no password, so any token
// passes AUTH; the token itself is proven in cache_connection_itest.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "redis_peer.hpp"
#include "scripted_cache.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "core/text/base64.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/loopback_listener.hpp"

namespace valkey_connect_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// A redis-server of this test alone, on a TLS port of its own with the peer's certificate, so
// the test can kill it.
class OwnRedis {
 public:
  // Needs CALDERIX_REDIS_CA to be set; the directory of that file also holds the server
  // certificate and key. The constructor returns once the server reports that it is ready, its
  // output ends or 20 seconds pass, so callers check ready() before they use port().
  OwnRedis() {
    const auto dir = std::filesystem::path(std::getenv("CALDERIX_REDIS_CA")).parent_path();
    {
      // The inner block closes the probe's socket before redis-server starts, as the server could
      // not bind the port while the probe holds it.
      LoopbackListener probe;  // a free port, given back at once
      port_ = probe.port;
    }
    // Port 0 turns the plain listener off, so TLS is the only way in. Without daemonizing, the
    // server stays the very process whose pid was returned, which kill() relies on.
    std::vector<std::string> argv{"redis-server", "--port", "0", "--bind", "127.0.0.1", "--tls-port",
                                  std::to_string(port_), "--tls-cert-file", (dir / "server.pem").string(),
                                  "--tls-key-file", (dir / "server.key").string(), "--tls-ca-cert-file",
                                  (dir / "ca.pem").string(), "--tls-auth-clients", "no", "--save", "",
                                  "--appendonly", "no", "--daemonize", "no", "--logfile", ""};
    // Its log goes to standard output; the line that says it is ready ends the wait.
    auto [pid, log] = spawn_until(std::move(argv), "Ready to accept connections", std::chrono::seconds(20));
    pid_ = pid;
    // A valid pid only says that the process started; the wait may also have ended by timeout or
    // because the server exited, so the log is searched again.
    ready_ = log.find("Ready to accept connections") != std::string::npos;
  }
  ~OwnRedis() { kill(); }
  // A copy would own the same pid and kill and reap it a second time.
  OwnRedis(const OwnRedis&) = delete;
  OwnRedis& operator=(const OwnRedis&) = delete;

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  void kill() {
    // Makes a second call harmless, such as the destructor's after a test has killed the server.
    // It also keeps -1 away from the system call, where it would signal every process the user may
    // signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting reaps the child, so when kill() returns the server is gone and its port refuses
    // connections.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool ready_ = false;
};

// The far end of a tunnel as the agent behaves: it takes every stream, then connects to the
// destination; when that is refused it resets the stream before a byte has passed.
class AgentRelay {
 public:
  // One thread accepts connections and starts a pump thread for each. Only that thread touches
  // pumps_ until the destructor has joined it, so the vector needs no lock.
  explicit AgentRelay(std::uint16_t destination) : destination_(destination) {
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(listener_.fd, nullptr, nullptr);
        // Shutting the listener down in the destructor makes accept fail, which is how this loop
        // ends.
        if (client < 0) return;
        pumps_.emplace_back([this, client] { carry(client); });
      }
    });
  }
  ~AgentRelay() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    // The acceptor is joined first so that pumps_ can no longer grow while it is walked. A pump
    // returns only when one of its two ends has closed or failed, so the destructor waits for open
    // connections to finish.
    acceptor_.join();
    for (auto& pump : pumps_) pump.join();
  }
  std::uint16_t port() const { return listener_.port; }

 private:
  // Owns the client socket from here on and closes it on both ways out.
  void carry(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(destination_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // Lingering switched on with a time of zero makes close send a reset instead of an orderly
      // end, so the client sees its connection break before any byte has come back.
      linger reset{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(client);
      ::close(server);
      return;
    }
    // The two ends sit at index 0 and 1, so 1 - i is the opposite one: what is read from the
    // client at 0 is written to the server at 1.
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buf[16384];
    for (bool open = true; open;) {
      if (::poll(ends, 2, -1) <= 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        // Any event leads to a read, hang-ups and errors included, because the failed or empty
        // read is what ends the loop.
        if (ends[i].revents == 0) continue;
        const auto n = ::read(ends[i].fd, buf, sizeof buf);
        // End of stream, an error or a short write stops both directions at once; a connection
        // closed on one side only is not kept half open.
        open = n > 0 && ::write(ends[1 - i].fd, buf, static_cast<std::size_t>(n)) == n;
      }
    }
    ::close(client);
    ::close(server);
  }

  LoopbackListener listener_;
  std::uint16_t destination_;
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

struct ValkeyConnect : RedisPeer {
  std::unique_ptr<TempHome> home;
  std::unique_ptr<CommandHarness> harness;

  void SetUp() override {
    RedisPeer::SetUp();
    if (IsSkipped()) return;
    home = std::make_unique<TempHome>();
    write_aws_profiles(*home, "[profile dev]\nregion = us-east-1\n", static_keys("dev", "AKIDEXAMPLE", "secret"));
    // An ofstream does not create missing directories; without this the tunnels file would
    // silently not be written.
    std::filesystem::create_directories(home->data());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the harness is built. The tunnel "db" is there to be refused for its kind.
    std::ofstream(home->data() / "tunnels.json")
        << Json{{"maxSessions", 4},
                {"tunnels", Json::array({Json{{"id", "cache"}, {"name", "cache"}, {"profile", "dev"},
                                              {"region", "us-east-1"}, {"instanceId", "i-0123456789abcdef0"},
                                              {"kind", "valkey"}, {"resource", kTestCacheArn},
                                              {"forwards", Json::array({Json{{"host", tls_host_}, {"port", 6379}}})}},
                                         Json{{"id", "db"}, {"name", "db"}, {"profile", "dev"},
                                              {"region", "us-east-1"}, {"instanceId", "i-0123456789abcdef0"},
                                              {"kind", "rds"}, {"resource", "orders"},
                                              {"forwards", Json::array({Json{{"host", "db"}, {"port", 5432}}})}}})}}
               .dump();
    harness = std::make_unique<CommandHarness>();
  }
  void TearDown() override {
    // Ends the backend while the temporary home and the redis peer still exist.
    harness.reset();
    RedisPeer::TearDown();
  }

  // This is the backend's own manager, so a tunnel started or taken away through it is what the
  // commands see.
  tunnels::TunnelManager& manager() { return *harness->backend().app().state<tunnels::TunnelManager>(); }

  // The defaults describe a request that fits the "cache" tunnel, so each refusal test changes
  // just the argument it is about.
  static Json request(std::string user, std::string tunnel = "cache", std::string arn = kTestCacheArn) {
    return Json{{"request", Json{{"tunnelId", std::move(tunnel)}, {"cacheArn", std::move(arn)}, {"userId", std::move(user)}}}};
  }
};

}  // namespace

TEST_F(ValkeyConnect, AnswersWhatTheCacheSaysAboutTheUser) {
  add_user("reader", {"nopass", "~*", "+@all"});
  // The rules take away the two commands whose answers are optional. Connecting still succeeds and
  // gives null for both, whereas the user without PING is refused altogether.
  add_user("no-whoami", {"nopass", "~*", "+@all", "-acl|whoami", "-dbsize"});
  add_user("no-ping", {"nopass", "~*", "+@all", "-ping"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  // Asked of the server directly, so the expected count does not depend on what else the database
  // holds.
  const auto dbsize = std::stoll(cli({"DBSIZE"}));

  Json connected = harness->ok("valkey_connect", request("reader"));
  EXPECT_EQ(connected["sessionId"].get<std::string>().size(), 36u);
  EXPECT_EQ(connected["whoami"], "reader");
  EXPECT_EQ(connected["dbsize"], dbsize);
  EXPECT_TRUE(connected["server"].get<std::string>().starts_with("redis 7.")) << connected.dump();
  EXPECT_EQ(connected["host"], tls_host_) << "the tunnel's destination, not its local end";
  EXPECT_EQ(connected["port"], 6379);
  std::vector<std::string> keys;
  for (const auto& [key, value] : connected.items()) keys.push_back(key);
  // Comparing whole lists checks the order as well as the names: a field that is added, missing or
  // moved fails the test.
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "whoami", "dbsize", "server", "host", "port"}));

  Json limited = harness->ok("valkey_connect", request("no-whoami"));
  EXPECT_TRUE(limited["whoami"].is_null());
  EXPECT_TRUE(limited["dbsize"].is_null());

  EXPECT_TRUE(harness->refused("valkey_connect", request("no-ping")).starts_with("The cache answered: NOPERM"));

  const auto id = connected["sessionId"];
  EXPECT_TRUE(harness->call_now("valkey_close", Json{{"sessionId", id}}).ok);
  // Closing a session that is already closed succeeds too, so a caller need not know whether it is
  // still open.
  EXPECT_TRUE(harness->call_now("valkey_close", Json{{"sessionId", id}}).ok);
}

TEST_F(ValkeyConnect, RefusalsBeforeTheCache) {
  const std::string upper_arn = "arn:aws:elasticache:us-east-1:123456789012:replicationgroup:CALDERIX-TEST";
  struct Case {
    Json args;
    std::string sentence;
  };
  // No tunnel runs during these cases. The first five are still refused for their own reason, so
  // those checks come before the one for a running tunnel, which only the last, otherwise valid
  // request reaches.
  const std::vector<Case> before_running = {
      {request("reader", "missing"), "That tunnel no longer exists."},
      {request("reader", "db"), "Choose a tunnel of kind Valkey to read the cache through it."},
      {request("reader", "cache", upper_arn), "This tunnel reaches a different cache. Choose the tunnel for this cache."},
      {request(std::string(41, 'a')), "Choose an ElastiCache user."},
      {request("a.b"), "Choose an ElastiCache user."},
      {request("reader"), "Start the tunnel first (Tunnels page)."},
  };
  for (const auto& c : before_running) EXPECT_EQ(harness->refused("valkey_connect", c.args), c.sentence) << c.args;
}

TEST_F(ValkeyConnect, SixteenSessionsAtOnce) {
  add_user("many", {"nopass", "~*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  std::vector<Json> ids;
  // All sessions belong to one user and one tunnel and still count separately.
  for (int i = 0; i < 16; ++i) ids.push_back(harness->ok("valkey_connect", request("many"))["sessionId"]);
  EXPECT_EQ(harness->refused("valkey_connect", request("many")), "Too many cache sessions are open. Close one first.");
  harness->call_now("valkey_close", Json{{"sessionId", ids[0]}});
  // The closed session has to give its place back, or this request would be refused like the one
  // before.
  EXPECT_TRUE(harness->call("valkey_connect", request("many")).ok);
}

TEST_F(ValkeyConnect, PingAndTheWriteSwitch) {
  add_user("pinger", {"nopass", "~*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  const Json session{{"sessionId", harness->ok("valkey_connect", request("pinger"))["sessionId"]}};
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "ok"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}));

  Json on = session;
  on["enabled"] = true;
  // Declining the dialog is not an error: the command succeeds and reports that writes are still
  // off.
  harness->shell().answer_dialogs(false);
  EXPECT_EQ(harness->ok("valkey_set_writes", on)["writesEnabled"], false);
  harness->shell().answer_dialogs(true);
  Json allowed = harness->ok("valkey_set_writes", on);
  EXPECT_EQ(allowed["writesEnabled"], true);
  // 900,000 ms are the 15 minutes named in the dialog. Some time has already passed when the
  // answer is built, so the test sets an upper bound and not an exact value.
  EXPECT_LE(allowed["writesOffInMs"].get<std::uint64_t>(), 900000u);
  const auto dialogs = harness->shell().dialogs();
  // One dialog was declined and one accepted; the second is the one examined below.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].title, "Allow writes?");
  EXPECT_EQ(dialogs[1].message,
            "Allow writes to calderix-test as pinger until you disconnect?\n\nEvery write still asks for confirmation, "
            "is sent once and is recorded in the local activity log without its value. Writes turn off after 15 minutes "
            "without a write, or when the connection or tunnel is lost.");
  EXPECT_EQ(dialogs[1].ok_label, "Allow writes");
  EXPECT_EQ(harness->ok("valkey_set_writes", on)["writesEnabled"], true);
  EXPECT_EQ(harness->shell().dialogs().size(), 2u) << "no second confirmation while writes are on";

  // The cache dropping the connection: the ping says lost and writes go off.
  cli({"CLIENT", "KILL", "USER", "pinger"});
  // The ping that meets the broken connection reports the loss once. The next finds no connection
  // to test and answers ok, but writes stay off until they are allowed again.
  EXPECT_EQ(harness->ok("valkey_ping", session)["status"], "lost");
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "ok"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}))
      << "no connection open: nothing to ping";
  // Writes are on again before the tunnel goes, so the next ping shows that losing the tunnel
  // switches them off as well.
  harness->ok("valkey_set_writes", on);
  manager().take_running("cache");  // the stand-in tunnel stops
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "lost"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}));
  EXPECT_EQ(harness->refused("valkey_set_writes", on), "Start the tunnel first (Tunnels page).");
  Json off = session;
  off["enabled"] = false;
  // Turning writes off works without a running tunnel, while turning them on was just refused for
  // the lack of one.
  EXPECT_EQ(harness->ok("valkey_set_writes", off)["writesEnabled"], false);
}

TEST_F(ValkeyConnect, KeyAndLiveCommandsThroughTheDispatcher) {
  add_user("commands", {"nopass", "~*", "&*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  // The process id keeps runs that share a server from touching each other's key.
  const std::string key = "dispatch-itest:" + std::to_string(::getpid());
  cli({"HSET", key, "f", "v"});
  const auto id = harness->ok("valkey_connect", request("commands"))["sessionId"];
  const auto page = harness->ok("valkey_scan", Json{{"sessionId", id}, {"cursor", "0"}, {"pattern", key}, {"count", 500}});
  // Only the cursor is checked, because one SCAN page may be empty although a matching key exists.
  EXPECT_TRUE(page.contains("cursor"));
  // The key travels as base64 since a Redis key may hold any bytes, not just valid text; the scan
  // pattern above is plain text.
  const auto view = harness->ok(
      "valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"limit", 5}}}});
  EXPECT_EQ(view["body"]["kind"], "hash");
  EXPECT_EQ(view["pageSize"], 5);
  EXPECT_FALSE(harness->call("valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"limit", -1}}}}).ok)
      << "a negative limit is an argument error";
  // An unknown field makes the call fail instead of being ignored, so a misspelt option cannot go
  // unnoticed.
  EXPECT_FALSE(harness->call("valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"other", 1}}}}).ok);
  // This operation is well formed, so it gets as far as the write switch and is refused there; the
  // one below has an extra field.
  EXPECT_EQ(harness->refused("valkey_write", Json{{"sessionId", id},
                                                  {"op", Json{{"op", "delete"}, {"key", encode_base64(key)}}}}),
            "Writes are off for this connection. Turn on Allow writes to write.");
  EXPECT_FALSE(harness->call("valkey_write", Json{{"sessionId", id}, {"op", Json{{"op", "delete"}, {"key", "a2V5"}, {"x", 1}}}}).ok);
  // Stopping or pausing a view that does not exist succeeds, so a call that arrives after the view
  // has ended does no harm.
  EXPECT_TRUE(harness->call_now("valkey_live_stop", Json{{"liveId", "unknown"}}).ok);
  EXPECT_TRUE(harness->call_now("valkey_live_pause", Json{{"liveId", "unknown"}, {"paused", true}}).ok);

  const auto live = harness->ok("valkey_subscribe_start", Json{{"sessionId", id}, {"request", Json{{"channels", Json::array({key})}}}});
  ASSERT_TRUE(live.is_string());
  harness->call_now("valkey_live_stop", Json{{"liveId", live}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  // The final event is not awaited by the stop command, so the recorded events are searched until
  // it shows or 10 seconds pass. Matching the id keeps the ending of another view from counting.
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (const auto& e : harness->shell().events_named("valkey-live")) ended = ended || (e.payload["liveId"] == live && e.payload["ended"] == true);
    std::this_thread::yield();
  }
  EXPECT_TRUE(ended);
  // Removes the key so that it does not stay behind on the server.
  cli({"DEL", key});
}

TEST_F(ValkeyConnect, LiveViewsEndWithThePageThatStartedThem) {
  add_user("pages", {"nopass", "~*", "&*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  const std::string channel = "page-itest:" + std::to_string(::getpid());
  const auto id = harness->ok("valkey_connect", request("pages"))["sessionId"];
  const auto subscribe = [&] {
    return harness->ok("valkey_subscribe_start", Json{{"sessionId", id}, {"request", Json{{"channels", Json::array({channel})}}}});
  };
  // Searches all recorded events, not just the last one, because two views may end in either
  // order.
  const auto ended = [&](const Json& live) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : harness->shell().events_named("valkey-live")) {
        if (e.payload["liveId"] == live && e.payload["ended"] == true) return true;
      }
      std::this_thread::yield();
    }
    return false;
  };
  auto& work = harness->shell().page_work();
  const auto first = subscribe();
  // Same session and same channel, yet a view with an id and a place of its own.
  const auto second = subscribe();
  ASSERT_TRUE(first.is_string() && second.is_string());
  EXPECT_EQ(work.size(), 2u);

  // The page is reloaded or its connection closes: both views end.
  work.page_gone(std::string(kMainWindow));
  EXPECT_TRUE(ended(first));
  EXPECT_TRUE(ended(second));
  // Both places are free again, so views of the next page start from an empty list.
  EXPECT_EQ(work.size(), 0u);

  // A view the new page stops itself gives its place back.
  const auto third = subscribe();
  EXPECT_EQ(work.size(), 1u);
  harness->call_now("valkey_live_stop", Json{{"liveId", third}});
  EXPECT_TRUE(ended(third));
  EXPECT_EQ(work.size(), 0u);
}

TEST_F(ValkeyConnect, ACacheThatIsDownReadsAsUnreachable) {
  // Killing the shared peer would break the other tests, so this one runs its own server. The
  // relay is declared after it and is therefore destroyed first.
  OwnRedis cache;
  ASSERT_TRUE(cache.ready()) << "redis-server did not start";
  // The relay accepts a connection even when the cache is down. The client's connect therefore
  // succeeds and the failure shows only as a reset, which is what the error sentence has to
  // recognise.
  AgentRelay relay(cache.port());
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(relay.port()));
  // A fresh redis-server has just the built-in default user, who needs no password and may run
  // every command.
  const auto id = harness->ok("valkey_connect", request("default"))["sessionId"];
  const Json scan{{"sessionId", id}, {"cursor", "0"}, {"pattern", "*"}, {"count", 10}};
  // Shows that the whole path works first, so the refusal below can only come from the killed
  // server.
  EXPECT_TRUE(harness->ok("valkey_scan", scan).contains("keys"));

  cache.kill();
  EXPECT_EQ(harness->refused("valkey_scan", scan), "Could not reach the cache: the connection was refused or closed before TLS started. Check that the cache is available and that the tunnel forwards to its endpoint and port.");
  // After the failed scan the session still exists, and its ping answers with a status instead of
  // an error.
  EXPECT_EQ(harness->ok("valkey_ping", Json{{"sessionId", id}})["status"], "lost");
}

}  // namespace valkey_connect_itest
