#include <gtest/gtest.h>

#include <fstream>

#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

using namespace calderix;
using namespace calderix::testing;

namespace {

Json tunnel_arg(std::string name) {
  return Json{{"name", std::move(name)}, {"profile", "dev"}, {"region", "eu-west-1"},
              {"instanceId", "i-0123456789abcdef0"}, {"kind", "custom"},
              {"forwards", Json::array({Json{{"host", "DB.internal"}, {"port", 5432}}})}};
}

}  // namespace

TEST(TunnelsCommands, EditTheSavedTunnelsThroughTheDispatcher) {
  TempHome home;
  std::filesystem::create_directories(home.data());
  std::ofstream(home.data() / "tunnels.json")
      << R"({"maxSessions":4,"tunnels":[{"id":"t1","name":"kept","profile":"dev","region":"eu-west-1",)"
         R"("instanceId":"i-0123456789abcdef0","kind":"rds","resource":"orders","forwards":[{"host":"db","port":5432}]}]})";
  CommandHarness harness;

  Json listed = harness.ok("list_tunnels");
  ASSERT_EQ(listed["tunnels"].size(), 1u);
  EXPECT_EQ(listed["maxSessions"], 4);
  EXPECT_EQ(listed["tunnels"][0]["state"], "stopped");

  Json extra = tunnel_arg("x");
  extra["cacheArn"] = "arn";
  EXPECT_NE(harness.refused("save_tunnel", Json{{"tunnel", extra}}).find("cacheArn"), std::string::npos);

  Json saved = harness.ok("save_tunnel", Json{{"tunnel", tunnel_arg("  new  ")}});
  ASSERT_EQ(saved["tunnels"].size(), 2u);
  EXPECT_EQ(saved["tunnels"][1]["name"], "new");
  EXPECT_EQ(saved["tunnels"][1]["forwards"][0]["host"], "db.internal");
  auto events = harness.shell().events_named("tunnels-changed");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, saved);

  EXPECT_EQ(harness.refused("set_tunnel_max_sessions", Json{{"max", 21}}),
            "Choose between 1 and 20 concurrent sessions.");
  EXPECT_EQ(harness.ok("set_tunnel_max_sessions", Json{{"max", 2}})["maxSessions"], 2);

  Json after = harness.ok("delete_tunnel", Json{{"id", "t1"}});
  ASSERT_EQ(after["tunnels"].size(), 1u);
  EXPECT_EQ(harness.ok("stop_tunnel", Json{{"id", "missing"}})["tunnels"].size(), 1u);
  std::string text = read_file(home.data() / "tunnels.json");
  EXPECT_EQ(text.find("\"kept\""), std::string::npos);
  EXPECT_NE(text.find("\"maxSessions\": 2"), std::string::npos);
}
