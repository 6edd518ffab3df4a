// valkey_connect and valkey_close through the dispatcher, against redis-server over TLS through
// a stand-in of the running tunnel. The cache's users here have no password, so any token
// passes AUTH; the token itself is proven in cache_connection_itest.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "redis_peer.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "core/text/base64.hpp"
#include "valkey/valkey_texts.hpp"

#include <thread>
#include <unistd.h>

using namespace calderix;
using namespace calderix::testing;

namespace {

struct ValkeyConnect : RedisPeer {
  std::unique_ptr<TempHome> home;
  std::unique_ptr<CommandHarness> harness;

  void SetUp() override {
    RedisPeer::SetUp();
    if (IsSkipped()) return;
    home = std::make_unique<TempHome>();
    write_aws_profiles(*home, "[profile dev]\nregion = us-east-1\n", static_keys("dev", "AKIDEXAMPLE", "secret"));
    std::filesystem::create_directories(home->data());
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
    harness.reset();
    RedisPeer::TearDown();
  }

  tunnels::TunnelManager& manager() { return *harness->backend().app().state<tunnels::TunnelManager>(); }

  static Json request(std::string user, std::string tunnel = "cache", std::string arn = kTestCacheArn) {
    return Json{{"request", Json{{"tunnelId", std::move(tunnel)}, {"cacheArn", std::move(arn)}, {"userId", std::move(user)}}}};
  }
};

}  // namespace

TEST_F(ValkeyConnect, AnswersWhatTheCacheSaysAboutTheUser) {
  add_user("reader", {"nopass", "~*", "+@all"});
  add_user("no-whoami", {"nopass", "~*", "+@all", "-acl|whoami", "-dbsize"});
  add_user("no-ping", {"nopass", "~*", "+@all", "-ping"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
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
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "whoami", "dbsize", "server", "host", "port"}));

  Json limited = harness->ok("valkey_connect", request("no-whoami"));
  EXPECT_TRUE(limited["whoami"].is_null());
  EXPECT_TRUE(limited["dbsize"].is_null());

  EXPECT_TRUE(harness->refused("valkey_connect", request("no-ping")).starts_with("The cache answered: NOPERM"));

  const auto id = connected["sessionId"];
  EXPECT_TRUE(harness->call_now("valkey_close", Json{{"sessionId", id}}).ok);
  EXPECT_TRUE(harness->call_now("valkey_close", Json{{"sessionId", id}}).ok);
}

TEST_F(ValkeyConnect, RefusalsBeforeTheCache) {
  const std::string upper_arn = "arn:aws:elasticache:us-east-1:123456789012:replicationgroup:CALDERIX-TEST";
  struct Case {
    Json args;
    std::string sentence;
  };
  const std::vector<Case> before_running = {
      {request("reader", "missing"), "That tunnel no longer exists."},
      {request("reader", "db"), "Choose a tunnel of kind Valkey to read the cache through it."},
      {request("reader", "cache", upper_arn), texts::kDifferentCache},
      {request(std::string(41, 'a')), texts::kChooseUser},
      {request("a.b"), texts::kChooseUser},
      {request("reader"), texts::kStartTunnel},
  };
  for (const auto& c : before_running) EXPECT_EQ(harness->refused("valkey_connect", c.args), c.sentence) << c.args;
}

TEST_F(ValkeyConnect, SixteenSessionsAtOnce) {
  add_user("many", {"nopass", "~*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  std::vector<Json> ids;
  for (int i = 0; i < 16; ++i) ids.push_back(harness->ok("valkey_connect", request("many"))["sessionId"]);
  EXPECT_EQ(harness->refused("valkey_connect", request("many")), texts::kTooManySessions);
  harness->call_now("valkey_close", Json{{"sessionId", ids[0]}});
  EXPECT_TRUE(harness->call("valkey_connect", request("many")).ok);
}

TEST_F(ValkeyConnect, PingAndTheWriteSwitch) {
  add_user("pinger", {"nopass", "~*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  const Json session{{"sessionId", harness->ok("valkey_connect", request("pinger"))["sessionId"]}};
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "ok"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}));

  Json on = session;
  on["enabled"] = true;
  harness->shell().answer_dialogs(false);
  EXPECT_EQ(harness->ok("valkey_set_writes", on)["writesEnabled"], false);
  harness->shell().answer_dialogs(true);
  Json allowed = harness->ok("valkey_set_writes", on);
  EXPECT_EQ(allowed["writesEnabled"], true);
  EXPECT_LE(allowed["writesOffInMs"].get<std::uint64_t>(), 900000u);
  const auto dialogs = harness->shell().dialogs();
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
  EXPECT_EQ(harness->ok("valkey_ping", session)["status"], "lost");
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "ok"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}))
      << "no connection open: nothing to ping";
  harness->ok("valkey_set_writes", on);
  manager().take_running("cache");  // the stand-in tunnel stops
  EXPECT_EQ(harness->ok("valkey_ping", session), (Json{{"status", "lost"}, {"writesEnabled", false}, {"writesOffInMs", nullptr}}));
  EXPECT_EQ(harness->refused("valkey_set_writes", on), texts::kStartTunnel);
  Json off = session;
  off["enabled"] = false;
  EXPECT_EQ(harness->ok("valkey_set_writes", off)["writesEnabled"], false);
}

TEST_F(ValkeyConnect, KeyAndLiveCommandsThroughTheDispatcher) {
  add_user("commands", {"nopass", "~*", "&*", "+@all"});
  run_stand_in_tunnel(manager(), "cache", to_loopback_port(tls_port_));
  const std::string key = "dispatch-itest:" + std::to_string(::getpid());
  cli({"HSET", key, "f", "v"});
  const auto id = harness->ok("valkey_connect", request("commands"))["sessionId"];
  const auto page = harness->ok("valkey_scan", Json{{"sessionId", id}, {"cursor", "0"}, {"pattern", key}, {"count", 500}});
  EXPECT_TRUE(page.contains("cursor"));
  const auto view = harness->ok(
      "valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"limit", 5}}}});
  EXPECT_EQ(view["body"]["kind"], "hash");
  EXPECT_EQ(view["pageSize"], 5);
  EXPECT_FALSE(harness->call("valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"limit", -1}}}}).ok)
      << "a negative limit is an argument error";
  EXPECT_FALSE(harness->call("valkey_key", Json{{"sessionId", id}, {"request", Json{{"key", encode_base64(key)}, {"other", 1}}}}).ok);
  EXPECT_EQ(harness->refused("valkey_write", Json{{"sessionId", id},
                                                  {"op", Json{{"op", "delete"}, {"key", encode_base64(key)}}}}),
            texts::kWritesOff);
  EXPECT_FALSE(harness->call("valkey_write", Json{{"sessionId", id}, {"op", Json{{"op", "delete"}, {"key", "a2V5"}, {"x", 1}}}}).ok);
  EXPECT_TRUE(harness->call_now("valkey_live_stop", Json{{"liveId", "unknown"}}).ok);
  EXPECT_TRUE(harness->call_now("valkey_live_pause", Json{{"liveId", "unknown"}, {"paused", true}}).ok);

  const auto live = harness->ok("valkey_subscribe_start", Json{{"sessionId", id}, {"request", Json{{"channels", Json::array({key})}}}});
  ASSERT_TRUE(live.is_string());
  harness->call_now("valkey_live_stop", Json{{"liveId", live}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (const auto& e : harness->shell().events_named("valkey-live")) ended = ended || (e.payload["liveId"] == live && e.payload["ended"] == true);
    std::this_thread::yield();
  }
  EXPECT_TRUE(ended);
  cli({"DEL", key});
}
