// list_load_balancers from the dispatcher to the fake endpoint's ELBv2 world and back: paging
// and the cap, the attribute reads and their settings, the order, and the error sentences.
#include <gtest/gtest.h>

#include "alb/load_balancers.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace load_balancers_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Shared by the suite's tests and null outside it. SetUp resets it for each test, so requests and
// armed failures from one test do not reach the next.
FakeAws* fake = nullptr;

class LoadBalancers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  // A skip returns before the harness is made, and gtest then leaves out the test body, so no test
  // dereferences an empty commands.
  void SetUp() override {
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    // The two profiles share one key and differ in their region, so a refusal for "noregion" can
    // come only from the missing region.
    write_aws_profiles(home, "[profile test]\nregion = eu-west-1\n[profile noregion]\n",
                       static_keys("test", "AKIDFAKEELB", "fake-secret-key") +
                           static_keys("noregion", "AKIDFAKEELB", "fake-secret-key"));
    ::setenv("AWS_ENDPOINT_URL", fake->url().c_str(), 1);
    fake->reset();
    // Created last, so the profile files and the endpoint variable are in place before the backend
    // starts.
    commands.emplace(CommandHarness::quiet(), std::chrono::seconds(60));
  }
  void TearDown() override {
    // The harness goes first, so the endpoint override stays in place for as long as the backend
    // lives.
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL");
  }
  // Counts what the fake recorded since the last reset, refused calls included.
  std::size_t calls(const std::string& operation) {
    std::size_t n = 0;
    for (const Json& r : fake->requests())
      if (r.value("operation", "") == operation) ++n;
    return n;
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

}  // namespace

TEST_F(LoadBalancers, ListsSortedWithTheirAccessLogSettings) {
  // The padded profile name must be trimmed to match, and the blank region must fall back to the
  // profile's own eu-west-1.
  Json answer = commands->ok("list_load_balancers", {{"profile", " test "}, {"region", ""}});
  EXPECT_EQ(answer["region"], "eu-west-1");
  EXPECT_EQ(answer["truncated"], false);
  std::vector<std::string> names;
  for (const Json& lb : answer["loadBalancers"]) names.push_back(lb["name"].get<std::string>());
  // Alpha and alpha by their ARNs ("net/..." after "gwy/..."), then beta.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Alpha", "beta", "locked", "nameless"}));
  const Json& beta = answer["loadBalancers"][2];
  // Comparing the dump fixes the order of the keys as well as their values.
  EXPECT_EQ(beta["accessLogs"].dump(), R"({"enabled":true,"bucket":"logs-bucket","prefix":"logs/alb"})");
  // 1709287200000 is 2024-03-01T10:00:00Z in milliseconds.
  EXPECT_EQ(beta["createdAt"], 1709287200000);
  EXPECT_EQ(beta["state"], "active");
  EXPECT_EQ(answer["loadBalancers"][0]["accessLogs"]["enabled"], false);  // "True" is not "true"
  EXPECT_TRUE(answer["loadBalancers"][0]["scheme"].is_null());
  // The prefix is an empty string here, not null; the answer keeps the two apart.
  EXPECT_EQ(answer["loadBalancers"][1]["accessLogs"].dump(), R"({"enabled":true,"bucket":"nlb-logs","prefix":""})");
  // A refused attribute read marks its own row and leaves the rest of the list usable.
  const Json& locked = answer["loadBalancers"][3];
  EXPECT_EQ(locked["accessLogsError"],
            "AWS profile lacks permission to read load balancer attributes.");  // an SSO role refused, by its code
  const Json& nameless = answer["loadBalancers"][4];
  EXPECT_EQ(nameless["arn"], "");
  EXPECT_TRUE(nameless["accessLogsError"].is_null());
  // Five rows but four reads: alpha, Alpha, beta and locked, whose refused call counts too.
  EXPECT_EQ(calls("DescribeLoadBalancerAttributes"), 4u);  // none for the one without an ARN
}

TEST_F(LoadBalancers, PagesStopAtTheCap) {
  // The region given here wins over the profile's eu-west-1.
  Json answer = commands->ok("list_load_balancers", {{"profile", "test"}, {"region", "us-east-1"}});
  EXPECT_EQ(answer["loadBalancers"].size(), 1000u);
  EXPECT_EQ(answer["truncated"], true);
  // The third page reaches 1000 rows, and no further page is asked for; truncated tells the caller
  // that the list was cut.
  EXPECT_EQ(calls("DescribeLoadBalancers"), 3u);
  EXPECT_EQ(answer["loadBalancers"][999]["name"], "lb-0999");
  Json empty = commands->ok("list_load_balancers", {{"profile", "test"}, {"region", "ap-south-1"}});
  EXPECT_EQ(empty["loadBalancers"].size(), 0u);
  EXPECT_EQ(empty["truncated"], false);
}

TEST_F(LoadBalancers, RefusalsBeforeAndFromAws) {
  // Profile and region are both blank, and the profile's sentence wins, so the profile is checked
  // first.
  EXPECT_EQ(commands->refused("list_load_balancers", {{"profile", " "}, {"region", ""}}), "Select an AWS profile first.");
  EXPECT_EQ(commands->refused("list_load_balancers", {{"profile", "noregion"}, {"region", ""}}),
            "AWS profile has no default region. Choose a region first.");
  // Armed just before the command, so it hits the first listing call. Without a list there are no
  // rows to carry an error, and the whole command fails.
  fake->fail_next("DescribeLoadBalancers", "AccessDenied");
  EXPECT_EQ(commands->refused("list_load_balancers", {{"profile", "test"}, {"region", ""}}),
            "AWS profile lacks permission to list load balancers.");
}

TEST(LoadBalancerSettings, ReadFromAttributes) {
  // Values are trimmed and the first of two equal keys wins, so " true " followed by "false" is
  // enabled. Only lower-case "true" enables. A blank prefix becomes null, "//a/b/" loses its outer
  // slashes, and a key without a value reads as absent. The bucket is kept even when logging is
  // off.
  const struct {
    Json attributes;
    const char* settings;
  } cases[] = {
      {Json::array(), R"({"enabled":false,"bucket":null,"prefix":null})"},
      {{{{"Key", "access_logs.s3.enabled"}, {"Value", " true "}}, {{"Key", "access_logs.s3.enabled"}, {"Value", "false"}}},
       R"({"enabled":true,"bucket":null,"prefix":null})"},
      {{{{"Key", "access_logs.s3.enabled"}, {"Value", "TRUE"}}, {{"Key", "access_logs.s3.prefix"}, {"Value", "   "}}},
       R"({"enabled":false,"bucket":null,"prefix":null})"},
      {{{{"Key", "access_logs.s3.bucket"}, {"Value", " b "}}, {{"Key", "access_logs.s3.prefix"}, {"Value", "//a/b/"}}},
       R"({"enabled":false,"bucket":"b","prefix":"a/b"})"},
      {{{{"Key", "access_logs.s3.prefix"}}}, R"({"enabled":false,"bucket":null,"prefix":null})"},
  };
  for (const auto& c : cases) {
    const alb::AccessLogSettings s = alb::access_logs_from_attributes(c.attributes);
    // Absent optionals become null, so a missing bucket cannot pass for an empty one.
    Json j = {{"enabled", s.enabled}, {"bucket", s.bucket ? Json(*s.bucket) : Json(nullptr)},
              {"prefix", s.prefix ? Json(*s.prefix) : Json(nullptr)}};
    EXPECT_EQ(j.dump(), c.settings) << c.attributes.dump();
  }
}

}  // namespace load_balancers_itest
