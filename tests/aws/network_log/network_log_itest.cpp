// The network log through the real back end: EC2 calls to the fake endpoint recorded by the
// shared client, read back with the network log commands; refusals of the fake's EC2 world
// charged to the profile that made the request.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "aws/aws_test_support.hpp"
#include "aws/http/http_client.hpp"
#include "aws/network_log/log_masking.hpp"
#include "aws/network_log/recording_hooks.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace network_log_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

FakeAws* netlog_fake = nullptr;

class NetworkLogCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { netlog_fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete netlog_fake;
    netlog_fake = nullptr;
  }

  void SetUp() override {
    if (!netlog_fake || !netlog_fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    std::ofstream(aws / "config") << "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n";
    std::ofstream(aws / "credentials")
        << "[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n"
           "[denied]\naws_access_key_id = AKIDDENIEDEC2\naws_secret_access_key = fake-secret-key\n";
    for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID",
                          "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE",
                          "AWS_SHARED_CREDENTIALS_FILE", "AWS_ENDPOINT_URL"}) {
      ::unsetenv(v);
    }
    ::setenv("AWS_ENDPOINT_URL_EC2", netlog_fake->url().c_str(), 1);
    netlog_fake->reset();
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_EC2");
  }

  Json list_instances(const std::string& profile = "test") {
    return commands->call("list_ec2_instances", {{"profile", profile}, {"region", ""}}).value;
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

TEST_F(NetworkLogCommands, AnEc2ListCallIsRecordedAndReadBack) {
  list_instances();
  Json page = commands->ok("network_log");
  ASSERT_EQ(page["entries"].size(), 1u);
  const Json& e = page["entries"][0];
  EXPECT_EQ(e["service"], "ec2");
  EXPECT_EQ(e["region"], "eu-west-1");
  EXPECT_EQ(e["operation"], "DescribeInstances");
  EXPECT_EQ(e["method"], "POST");
  EXPECT_EQ(e["status"], 200);
  EXPECT_EQ(e["state"], "done");
  EXPECT_EQ(e["attempt"], 1);
  EXPECT_TRUE(e["requestHeaders"].empty());
  EXPECT_TRUE(e["responseBody"].is_null());
  EXPECT_GT(e["responseSize"].get<std::uint64_t>(), 0u);

  Json whole = commands->ok("network_log_entry", {{"id", e["id"]}});
  EXPECT_FALSE(whole["requestHeaders"].empty());
  EXPECT_EQ(whole.dump().find("AKIDFAKEEC2"), std::string::npos);
  EXPECT_NE(whole["responseBody"].get<std::string>().find("<instanceId>"), std::string::npos);
  EXPECT_EQ(whole["requestBody"].get<std::string>().rfind("Action=DescribeInstances&", 0), 0u);

  // Nothing changed since that page.
  Json again = commands->ok("network_log", {{"since", page["rev"]}});
  EXPECT_TRUE(again["entries"].empty());
  EXPECT_EQ(again["rev"], page["rev"]);
}

TEST_F(NetworkLogCommands, ALargeAnswerNeverShowsItsSecrets) {
  netlog_fake->fault({{"kind", "largeSecrets"}, {"operation", "DescribeInstances"}, {"count", 1}});
  list_instances();
  Json page = commands->ok("network_log");
  ASSERT_EQ(page["entries"].size(), 1u);
  Json whole = commands->ok("network_log_entry", {{"id", page["entries"][0]["id"]}});
  const std::string body = whole["responseBody"];
  EXPECT_NE(body.find(R"("SecretAccessKey":")" + std::string(aws::kMask) + "\""), std::string::npos);
  EXPECT_EQ(body.find("LARGESECRET"), std::string::npos);
  EXPECT_EQ(body.find("LARGESESSIONTOKEN"), std::string::npos);
  EXPECT_EQ(whole["responseBodyNote"].get<std::string>().rfind("Showing the first 64.0 KB of 9", 0), 0u);
}

TEST_F(NetworkLogCommands, LimitsAndClear) {
  list_instances();
  EXPECT_EQ(commands->refused("network_log_set_limit", {{"bytes", -1}}).find("invalid args `bytes`"), 0u);
  EXPECT_EQ(commands->ok("network_log")["limitBytes"], 5u << 20);

  const std::uint64_t first = commands->ok("network_log")["entries"][0]["id"];
  commands->ok("network_log_set_limit", {{"bytes", 0}});
  list_instances();
  Json off = commands->ok("network_log");
  EXPECT_TRUE(off["entries"].empty());
  EXPECT_EQ(off["usedBytes"], 0u);
  EXPECT_EQ(off["oldestId"], first + 1);
  EXPECT_TRUE(commands->ok("network_log_entry", {{"id", first}}).is_null());

  commands->ok("network_log_set_limit", {{"bytes", 1 << 20}});
  list_instances();
  Json on = commands->ok("network_log");
  ASSERT_EQ(on["entries"].size(), 1u);
  EXPECT_EQ(on["entries"][0]["id"], first + 1);  // the next id in sequence

  commands->ok("network_log_clear");
  Json cleared = commands->ok("network_log", {{"since", nullptr}});
  EXPECT_TRUE(cleared["entries"].empty());
  EXPECT_EQ(cleared["rev"], on["rev"]);
  EXPECT_EQ(cleared["oldestId"], first + 2);
}

TEST_F(NetworkLogCommands, ARefusedStopIsChargedToTheProfileThatMadeIt) {
  auto log = std::make_shared<aws::NetworkLog>();
  auto denied = std::make_shared<std::vector<aws::DeniedRequest>>();
  aws::default_http_client()->set_hooks(
      std::make_shared<aws::RecordingHooks>(log, [denied](const aws::DeniedRequest& d) { denied->push_back(d); }));
  auto answer = commands->call("stop_ec2_instance",
                               {{"profile", "denied"}, {"region", ""}, {"instance", "i-0123456789abcdef0"}, {"hibernate", false}});
  EXPECT_FALSE(answer.ok);
  ASSERT_EQ(denied->size(), 1u);
  EXPECT_EQ((*denied)[0].service, "ec2");
  EXPECT_EQ((*denied)[0].operation, "StopInstances");
  EXPECT_EQ((*denied)[0].context.profile, "denied");
  EXPECT_EQ((*denied)[0].context.region, "");  // as the command gave it: the profile's default
  Json page = log->page(0);
  ASSERT_EQ(page["entries"].size(), 1u);
  EXPECT_EQ(page["entries"][0]["status"], 403);
  EXPECT_EQ(page["entries"][0]["state"], "error");
}

// Refusals as the transport delivers them from the fake endpoint, one attempt per call.
TEST(NetworkLogRefusals, ByHeaderOrBodyThroughTheTransport) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  struct Case {
    const char* name;
    Json fault;
    std::size_t reported;
  } cases[] = {
      {"header", {{"kind", "refusedBy"}, {"by", "header"}}, 1},
      {"header with another code", {{"kind", "refusedBy"}, {"by", "header"}, {"code", "ThrottlingException"}}, 0},
      {"xml body", {{"kind", "refusedBy"}, {"by", "xmlBody"}}, 1},
      {"json body, 400", {{"kind", "refusedBy"}, {"by", "jsonBody"}, {"status", 400}}, 1},
      {"xml body, 402", {{"kind", "refusedBy"}, {"by", "xmlBody"}, {"status", 402}}, 0},
      {"throttled", {{"kind", "throttling"}}, 0},
  };
  for (bool recording : {true, false}) {
    for (const auto& c : cases) {
      fake.reset();
      Json fault = c.fault;
      fault["count"] = 1;
      fake.fault(fault);
      auto log = std::make_shared<aws::NetworkLog>();
      if (!recording) log->set_limit(0);
      auto denied = std::make_shared<std::vector<aws::DeniedRequest>>();
      auto http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
      http->set_hooks(
          std::make_shared<aws::RecordingHooks>(log, [denied](const aws::DeniedRequest& d) { denied->push_back(d); }));
      auto config = aws::test::fake_config(fake, http, {});
      config.profile = "work";
      aws::ServiceClient logs(config, aws::services::logs);
      aws::CallOptions once;
      once.max_attempts = 1;
      EXPECT_ANY_THROW(run_task(logs.call("DescribeLogGroups", Json::object(), once))) << c.name;
      ASSERT_EQ(denied->size(), c.reported) << c.name << (recording ? "" : ", recording off");
      if (c.reported) {
        EXPECT_EQ((*denied)[0].service, "logs");
        EXPECT_EQ((*denied)[0].operation, "DescribeLogGroups");
        EXPECT_EQ((*denied)[0].context.profile, "work");
        EXPECT_EQ((*denied)[0].context.region, "us-east-1");
      }
      EXPECT_EQ(log->page(0)["entries"].size(), recording ? 1u : 0u) << c.name;
    }
  }
}

}  // namespace

}  // namespace network_log_itest
