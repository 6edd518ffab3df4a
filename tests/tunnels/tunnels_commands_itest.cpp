/*
 * Sends tunnel commands by name through the command harness and checks the Json answers, the
 * refusal sentences, the events, the menu-bar labels and the file left on disk. The first test
 * needs only a temporary home, while the others run against a fake AWS endpoint and a local echo
 * server that stands for the destination. Starting and stopping finish in the background, so those
 * tests poll the command answers and the tray until they agree. The detection tests reuse the same
 * fixture, load the fake with instances, documents and failures, and then compare the target,
 * notes and candidates that come back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "aws/http/http_client.hpp"
#include "desktop/menu_bar.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"
#include "tunnels/tunnel_itest_support.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace tunnels_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// The smallest argument the tests here save. The host is partly in upper case so that a test can
// see it stored as `db.internal`.
Json tunnel_arg(std::string name) {
  return Json{{"name", std::move(name)}, {"profile", "dev"}, {"region", "eu-west-1"},
              {"instanceId", "i-0123456789abcdef0"}, {"kind", "custom"},
              {"forwards", Json::array({Json{{"host", "DB.internal"}, {"port", 5432}}})}};
}

}  // namespace

TEST(TunnelsCommands, EditTheSavedTunnelsThroughTheDispatcher) {
  TempHome home;
  std::filesystem::create_directories(home.data());
  // Written before the harness is built, so that the backend starts with a tunnel and a limit
  // already on disk. The temporary stream closes at the end of the statement, which flushes the
  // file in time.
  std::ofstream(home.data() / "tunnels.json")
      << R"({"maxSessions":4,"tunnels":[{"id":"t1","name":"kept","profile":"dev","region":"eu-west-1",)"
         R"("instanceId":"i-0123456789abcdef0","kind":"rds","resource":"orders","forwards":[{"host":"db","port":5432}]}]})";
  CommandHarness harness;

  Json listed = harness.ok("list_tunnels");
  ASSERT_EQ(listed["tunnels"].size(), 1u);
  // 4 comes from the file above, which shows that it was read.
  EXPECT_EQ(listed["maxSessions"], 4);
  EXPECT_EQ(listed["tunnels"][0]["state"], "stopped");

  // A field the command does not know refuses the whole save, and the sentence names the field.
  Json extra = tunnel_arg("x");
  extra["cacheArn"] = "arn";
  EXPECT_NE(harness.refused("save_tunnel", Json{{"tunnel", extra}}).find("cacheArn"), std::string::npos);

  // The name is trimmed and the host lowered on the way in: "  new  " becomes "new" and
  // "DB.internal" becomes "db.internal". The new tunnel goes after the one loaded from disk.
  Json saved = harness.ok("save_tunnel", Json{{"tunnel", tunnel_arg("  new  ")}});
  ASSERT_EQ(saved["tunnels"].size(), 2u);
  EXPECT_EQ(saved["tunnels"][1]["name"], "new");
  EXPECT_EQ(saved["tunnels"][1]["forwards"][0]["host"], "db.internal");
  auto events = harness.shell().events_named("tunnels-changed");
  // Exactly one event, so the refused save above sent none. Its payload is the same list that the
  // command answered with.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, saved);

  // 21 is the first value above the range; the refusal leaves the command usable for the valid
  // value that follows.
  EXPECT_EQ(harness.refused("set_tunnel_max_sessions", Json{{"max", 21}}),
            "Choose between 1 and 20 concurrent sessions.");
  EXPECT_EQ(harness.ok("set_tunnel_max_sessions", Json{{"max", 2}})["maxSessions"], 2);

  Json after = harness.ok("delete_tunnel", Json{{"id", "t1"}});
  ASSERT_EQ(after["tunnels"].size(), 1u);
  // Stopping an id that does not exist is no error: it answers with the unchanged list.
  EXPECT_EQ(harness.ok("stop_tunnel", Json{{"id", "missing"}})["tunnels"].size(), 1u);
  // Reads the file itself, because the answers alone would not show that the deletion and the new
  // limit were saved.
  std::string text = read_file(home.data() / "tunnels.json");
  EXPECT_EQ(text.find("\"kept\""), std::string::npos);
  EXPECT_NE(text.find("\"maxSessions\": 2"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping through the dispatcher and the menu-bar item, against the fake SSM
// endpoint and agent.

namespace {

// Every label of the menu, depth first.
std::vector<std::string> labels(const std::vector<TrayItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) {
    out.push_back(i.label);
    // The temporary vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (auto& l : labels(i.children)) out.push_back(std::move(l));
  }
  return out;
}

// Runs the backend against the fake SSM endpoint. Order matters in both directions: the fake is in
// place before the harness starts, and the harness is gone before the fake is forgotten.
class TunnelsRunning : public FakeAwsSuite<TunnelsRunning> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip in the base set-up only marks the test; it does not leave this function. TearDown
    // still runs then, and resetting the empty harness does nothing.
    if (IsSkipped()) return;
    use_fake_ssm(home, fake());
    // Tells the fake where a remote destination really is: `db.internal:5432` leads to the echo
    // server's port on this machine.
    fake().control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo.port())}});
    harness.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false});
  }
  void TearDown() override {
    harness.reset();
    forget_fake_ssm();
  }
  // Looks every 5 ms for up to 10 seconds. The condition is asked once more at the end, so it must
  // be repeatable and must still hold then; a state that only flickers past can be missed.
  bool wait_for(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  }
  // Before a tray exists there are no labels, so a waiting test sees "not there yet" instead of
  // reading an empty optional.
  std::vector<std::string> tray_labels() {
    auto tray = harness->shell().tray();
    return tray ? labels(tray->items) : std::vector<std::string>{};
  }

  TempHome home;
  calderix::ssm::test::TcpServer echo{true};
  // Optional because it can only be built once the fake is set up. As the last member it is also
  // destroyed before the echo server and the home directory.
  std::optional<CommandHarness> harness;
};

TEST_F(TunnelsRunning, StartFromThePageStopFromTheMenuBar) {
  auto& app = harness->backend().app();
  // Comes before the first save and start, since the test later reads the tray and clicks its
  // items.
  desktop::start_menu_bar(app);
  Json arg = tunnel_arg("orders-db");
  arg["localAccess"] = true;
  // A fixed local port makes the menu label predictable. The port has to be free on the machine
  // that runs the test.
  arg["localPort"] = 25432;
  const Json saved = harness->ok("save_tunnel", Json{{"tunnel", arg}});
  const std::string id = saved["tunnels"][0]["id"].get<std::string>();

  const Json started = harness->ok("start_tunnel", Json{{"id", id}});
  // The session is counted as soon as the start command answers, while the connection itself is
  // waited for below.
  EXPECT_EQ(started["sessionsUsed"], 1);
  auto has = [&](const std::string& label) {
    const auto all = tray_labels();
    return std::find(all.begin(), all.end(), label) != all.end();
  };
  EXPECT_TRUE(wait_for([&] { return has("Copy 127.0.0.1:25432"); }));
  // Asked once, without polling: the copy label is taken as the sign that the tunnel is connected.
  EXPECT_EQ(harness->ok("list_tunnels")["tunnels"][0]["state"], "connected");

  // Tray item ids are the verb, a colon and the tunnel id.
  harness->shell().click_tray("stop:" + id);
  EXPECT_TRUE(wait_for([&] { return harness->ok("list_tunnels")["tunnels"][0]["state"] == "stopped"; }));
  // The menu is waited for separately because it may be redrawn after the state has changed.
  EXPECT_TRUE(wait_for([&] { return !has("Copy 127.0.0.1:25432"); }));

  // A failed menu-bar start shows its sentence in the menu.
  harness->ok("set_tunnel_max_sessions", Json{{"max", 1}});
  // Takes the only slot by hand: a limit of 1 with 1 reserved leaves 0 free. A click returns no
  // answer to check, so the refusal is looked for among the labels.
  app.state<tunnels::TunnelManager>()->reserved_sessions = 1;
  harness->shell().click_tray("start:" + id);
  EXPECT_TRUE(wait_for([&] {
    return has("\u26A0 Starting 'orders-db' needs 1 SSM session but only 0 of 1 are free. Stop another tunnel or raise the "
               "limit.");
  })) << ::testing::PrintToString(tray_labels());
  // Gives the slot back; the reconnect below needs it under the limit of 1.
  app.state<tunnels::TunnelManager>()->reserved_sessions = 0;

  // Reconnect builds a new session; a start of a running tunnel changes nothing.
  harness->ok("reconnect_tunnel", Json{{"id", id}});
  EXPECT_TRUE(wait_for([&] { return harness->ok("list_tunnels")["tunnels"][0]["state"] == "connected"; }));
  // Still one session, which is all that the limit of 1 has room for.
  EXPECT_EQ(harness->ok("start_tunnel", Json{{"id", id}})["sessionsUsed"], 1);
  EXPECT_EQ(harness->refused("start_tunnel", Json{{"id", "gone"}}), "That tunnel no longer exists.");
  EXPECT_EQ(harness->refused("tunnel_local_setup", Json{{"id", id}}),
            "Local setup commands are only needed for MSK tunnels.");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Candidate detection against the fake endpoint: SSM instance information and documents from
// fixtures, EC2 from its world.

namespace {

// One page of the instance listing, with each id reported online. Starting from an explicit array
// keeps an empty page a `[]` and not a null.
Json instance_page(std::vector<std::string> ids) {
  Json list = Json::array();
  for (auto& id : ids) list.push_back({{"InstanceId", id}, {"PingStatus", "Online"}});
  return {{"InstanceInformationList", list}};
}

class TunnelDetection : public TunnelsRunning {
 protected:
  // Expects the command to succeed; the tests that want a refusal call the harness directly.
  Json detect(Json request) { return harness->ok("detect_tunnel_candidates", Json{{"request", std::move(request)}}); }
  static Json custom(std::string host, int port) {
    return {{"profile", "dev"}, {"region", "eu-west-1"}, {"kind", "custom"}, {"host", std::move(host)}, {"port", port}};
  }
};

TEST_F(TunnelDetection, CustomHostNameCandidatesAndDocuments) {
  fake().fixture("ssm", "DescribeInstanceInformation",
                 {{"pages", {instance_page({"i-0123456789abcdef0", "mi-0aaaaaaaaaaaaaaaa"}),
                             instance_page({"i-0bbbbbbbbbbbbbbb1", "i-0abcdef0123456789"})}}});
  // Three documents are listed but only two get a body below. "Gone" has none, and it neither
  // fails the detection nor appears in the result.
  fake().fixture("ssm", "ListDocuments",
                 {{"response", {{"DocumentIdentifiers", {{{"Name", "OnlyDb"}}, {{"Name", "OnlyCache"}}, {{"Name", "Gone"}}}}}}});
  // OnlyDb allows exactly the host asked for and puts no limit on the port, so it is offered.
  // OnlyCache allows a different host, so it is not.
  fake().control("POST", "/ssm/documents",
                 {{"OnlyDb", R"({"parameters":{"host":{"allowedValues":["db.internal"]},"portNumber":{}}})"},
                  {"OnlyCache", R"({"parameters":{"host":{"allowedValues":["cache.internal"]}}})"}});

  const Json result = detect(custom("db.internal", 5432));
  // Comparing dumped text pins the order of the keys as well as the values. The VPC is null and
  // the groups are empty because a custom host name tells nothing about its network.
  EXPECT_EQ(result["target"].dump(), R"({"host":"db.internal","port":5432,"vpcId":null,"securityGroups":[]})");
  EXPECT_EQ(result["notes"], Json::array({"The destination is a host name; Calderix cannot resolve it inside the VPC, so "
                                          "it cannot check the path. Use an IP address for a full check."}));
  std::vector<std::string> ids;
  for (const Json& c : result["candidates"]) {
    ids.push_back(c["instanceId"].get<std::string>());
    // Without a known network the path can be neither confirmed nor ruled out.
    EXPECT_EQ(c["verdict"], "unknown");
    EXPECT_EQ(c["documents"], Json::array({"AWS-StartPortForwardingSessionToRemoteHost", "OnlyDb"}));
  }
  // Running instances only; managed nodes that are not instances are left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"i-0bbbbbbbbbbbbbbb1", "i-0123456789abcdef0"}));
}

TEST_F(TunnelDetection, NotesOfWhatCouldNotBeRead) {
  Json pages = Json::array();
  // Four pages of 50 and one of 30 make 230 instances, 30 more than the 200 shown. The ids count
  // up in hexadecimal over 17 digits, from 1 to e6, so no two are the same.
  for (int p = 0; p < 5; ++p) {
    std::vector<std::string> ids;
    for (int i = 0; i < (p < 4 ? 50 : 30); ++i) ids.push_back(fmt::format("i-{:017x}", p * 50 + i + 1));
    pages.push_back(instance_page(ids));
  }
  fake().fixture("ssm", "DescribeInstanceInformation", {{"pages", pages}});
  // Both sources of documents fail here: the lookup of a single document and the listing.
  // Detection still answers, with notes and with empty document lists.
  fake().fail_next("DescribeDocument", "InvalidDocument");
  fake().fail_next("ListDocuments", "AccessDeniedException");
  const Json result = detect(custom("db.internal", 5432));
  const Json notes = result["notes"];
  // A lower bound, since further notes may be present; the ones that matter are searched for by
  // their text.
  ASSERT_GE(notes.size(), 3u);
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end())) << notes.dump();
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      Json("Custom session documents were not checked. This AWS profile lacks permission to list "
                           "session documents. Grant ssm:ListDocuments.")),
            notes.end())
      << notes.dump();
  EXPECT_NE(std::find(notes.begin(), notes.end(), Json("Only the first 200 online instances are shown.")), notes.end());
  // An upper bound only, because which candidates remain also depends on the instances EC2 reports
  // as running.
  EXPECT_LE(result["candidates"].size(), 200u);
  for (const Json& c : result["candidates"]) EXPECT_TRUE(c["documents"].empty());

  fake().reset();
  // The second scenario has no instances at all. That is a successful answer with a note, not a
  // refusal.
  fake().fixture("ssm", "DescribeInstanceInformation", {{"response", instance_page({})}});
  fake().fail_next("DescribeDocument", "AccessDeniedException");
  const Json none = detect(custom("db.internal", 5432));
  EXPECT_TRUE(none["candidates"].empty());
  EXPECT_NE(std::find(none["notes"].begin(), none["notes"].end(),
                      Json("No instance in this account and region is online in Systems Manager.")),
            none["notes"].end());

  // These requests are refused for their own content: port 0, a host that starts with a hyphen,
  // and a field the command does not know.
  EXPECT_EQ(harness->refused("detect_tunnel_candidates", Json{{"request", custom("db.internal", 0)}}),
            "Enter the destination port.");
  EXPECT_EQ(harness->refused("detect_tunnel_candidates", Json{{"request", custom("-db", 5432)}}),
            "The destination must be a host name or IPv4 address.");
  Json extra = custom("db.internal", 5432);
  extra["vpc"] = "x";
  EXPECT_FALSE(harness->call("detect_tunnel_candidates", Json{{"request", extra}}).ok);
}

// A cache destination: its endpoint from ElastiCache, its security groups from the member
// clusters (or the serverless cache) and its VPC from the subnet group or a security group.
TEST_F(TunnelDetection, CacheDestinations) {
  // The common start of the ARNs. The cases add a type and a name, as in
  // `replicationgroup:orders`.
  const std::string arn = "arn:aws:elasticache:us-east-1:123456789012:";
  auto cache = [&](const std::string& resource) {
    return Json{{"profile", "dev"}, {"region", "us-east-1"}, {"kind", "valkey"}, {"resource", resource}};
  };
  auto notes_of = [](const Json& result) {
    std::vector<std::string> out;
    for (const Json& n : result["notes"]) out.push_back(n.get<std::string>());
    return out;
  };
  struct Case {
    const char* resource;
    const char* failing;  // an ElastiCache operation made to fail once, or empty
    const char* target;
    const char* note;  // a note the answer must hold, or empty
  };
  // The last two cases each lose one source. Without the member clusters, both the groups and the
  // VPC are unknown, while the endpoint stays. Without the subnet group, the VPC is still found
  // through a security group, so only the note differs from the first case.
  const Case cases[] = {
      {"replicationgroup:orders", "",
       R"({"host":"master.orders.x1y2z3.use1.cache.amazonaws.com","port":6379,"vpcId":"vpc-0a1b2c3d",)"
       R"("securityGroups":["sg-0b000000000000002","sg-0b000000000000001"]})",
       ""},
      {"serverlesscache:sessions", "",
       R"({"host":"sessions-x1y2z3.serverless.use1.cache.amazonaws.com","port":6379,"vpcId":"vpc-0a1b2c3d",)"
       R"("securityGroups":["sg-0b000000000000002"]})",
       ""},
      {"replicationgroup:orders", "DescribeCacheClusters",
       R"({"host":"master.orders.x1y2z3.use1.cache.amazonaws.com","port":6379,"vpcId":null,"securityGroups":[]})",
       "ElastiCache"},
      {"replicationgroup:orders", "DescribeCacheSubnetGroups",
       R"({"host":"master.orders.x1y2z3.use1.cache.amazonaws.com","port":6379,"vpcId":"vpc-0a1b2c3d",)"
       R"("securityGroups":["sg-0b000000000000002","sg-0b000000000000001"]})",
       "subnet group"},
  };
  for (const auto& c : cases) {
    // Two cases may share a resource, so the failing operation is part of the trace.
    SCOPED_TRACE(std::string(c.resource) + " " + c.failing);
    fake().reset();
    fake().fixture("ssm", "DescribeInstanceInformation", {{"response", instance_page({"i-0123456789abcdef0"})}});
    fake().fixture("ec2", "DescribeSubnets",
                   {{"response", "<subnetSet><item><subnetId>subnet-0a1b2c3d</subnetId><cidrBlock>10.0.1.0/24</cidrBlock>"
                                 "</item></subnetSet>"}});
    fake().fixture("ssm", "ListDocuments", {{"response", {{"DocumentIdentifiers", Json::array()}}}});
    // Tests the first character, so an empty string means that nothing is made to fail. The
    // failure is armed after the reset and just before the one detection it is meant for.
    if (*c.failing) fake().fail_next(c.failing, "AccessDeniedException");
    const Json result = detect(cache(arn + c.resource));
    EXPECT_EQ(result["target"].dump(), c.target);
    const auto notes = notes_of(result);
    // With a note expected, part of its text is enough; otherwise there must be no notes at all,
    // so a complete answer is also a quiet one.
    if (*c.note) {
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                              [&](const std::string& n) { return n.find(c.note) != std::string::npos; }))
          << result["notes"].dump();
    } else {
      EXPECT_TRUE(notes.empty()) << result["notes"].dump();
    }
    // Fatal, because the check below reads the first candidate.
    ASSERT_EQ(result["candidates"].size(), 1u);
    // The cache's group lets nothing in on 6379, so a known network blocks the instance.
    if (std::string(c.failing) != "DescribeCacheClusters") {
      EXPECT_EQ(result["candidates"][0]["verdict"], "blocked") << result["candidates"][0].dump();
    }
  }

  fake().reset();
  fake().fixture("ssm", "DescribeInstanceInformation", {{"response", instance_page({})}});
  // Null, a bare name and the ARN of a single cluster do not name a cache that can be chosen. The
  // last two ARNs have an accepted form but match nothing, so they get the other sentence.
  for (const auto& [resource, sentence] : std::vector<std::pair<Json, std::string>>{
           {Json(nullptr), "Choose the ElastiCache cache first."},
           {Json("orders"), "Choose the ElastiCache cache first."},
           {Json(arn + "cluster:orders-001"), "Choose the ElastiCache cache first."},
           {Json(arn + "replicationgroup:nope"), "The cache was not found."},
           {Json(arn + "serverlesscache:nope"), "The cache was not found."}}) {
    // The helper takes only strings, so the resource is replaced afterwards to let null through.
    Json request = cache("");
    request["resource"] = resource;
    EXPECT_EQ(harness->refused("detect_tunnel_candidates", Json{{"request", request}}), sentence) << resource.dump();
  }
}

}  // namespace

}  // namespace tunnels_commands_itest
