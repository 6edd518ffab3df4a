// The permission and sign-in commands as the pages call them: through the real dispatcher,
// against the fake AWS endpoint and the stand-in aws CLI.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "aws/permissions_cache.hpp"
#include "core/json/json.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace permission_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

FakeAws* endpoint = nullptr;

class PermissionCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { endpoint = new FakeAws(); }
  static void TearDownTestSuite() {
    delete endpoint;
    endpoint = nullptr;
  }

  // A skip returns before the environment is touched and leaves `commands` empty. GoogleTest then
  // passes over the test body but still runs TearDown, so TearDown has to cope with a half-built
  // fixture.
  void SetUp() override {
    if (!endpoint || !endpoint->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    endpoint->reset();
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the backend is built.
    std::ofstream(aws / "config") << "[profile role]\nregion = eu-west-1\n[profile corpuser]\nsso_session = corp\n";
    std::ofstream(aws / "credentials") << "[role]\naws_access_key_id = AKIDSTSROLE\naws_secret_access_key = fake-secret-key\n";
    // Values inherited from the shell that starts the tests could otherwise take the place of the
    // files written above, and results would differ between machines.
    for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                          "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE"}) {
      ::unsetenv(v);
    }
    ::setenv("AWS_ENDPOINT_URL", endpoint->url().c_str(), 1);
    old_path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (FakeAws::source_dir() + "/tests/fakes/bin:" + old_path).c_str(), 1);
    ::setenv("FAKE_AWS_LOG", (home.root() / "aws.log").c_str(), 1);
    // The optional delays construction until the environment above is in place, and lets TearDown
    // destroy the backend before that environment is taken away again.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL");
    ::unsetenv("FAKE_AWS_LOG");
    // After a skip `old_path` is still empty, and without this condition PATH would be overwritten
    // with an empty string.
    if (!old_path.empty()) ::setenv("PATH", old_path.c_str(), 1);
  }

  TempHome home;
  std::string old_path;
  std::optional<CommandHarness> commands;
};

TEST_F(PermissionCommands, CheckThenGetWithAbsentOrEmptyRegion) {
  EXPECT_TRUE(commands->ok("permissions_get", {{"profile", "role"}}).is_null());
  Json report = commands->ok("permissions_check", {{"profile", "role"}, {"region", nullptr}, {"force", false}});
  ASSERT_EQ(report["source"], "simulator") << report["unavailableReason"];
  // Iteration follows the order of the keys in the reply, so this pins the order as well as the
  // set. `unavailableReason` and `deniedAt` have no value here and are absent rather than null.
  std::vector<std::string> keys;
  for (auto& [k, v] : report.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"profile", "account", "principal", "region", "checkedAt", "source",
                                            "needsSignIn", "stale", "actions"}));
  EXPECT_EQ(report["principal"], "arn:aws:iam::111122223333:role/Admin");
  EXPECT_EQ(report["actions"]["ec2:StopInstances"].dump(), R"({"state":"allowed","write":true})");
  EXPECT_TRUE(commands->ok("permissions_get", {{"profile", "role"}}) == report);
  // An empty region and an absent one reach the same report. Naming eu-west-1 is a different
  // request and finds nothing, although the config gives this profile that very region.
  EXPECT_TRUE(commands->ok("permissions_get", {{"profile", "role"}, {"region", ""}}) == report);
  EXPECT_TRUE(commands->ok("permissions_get", {{"profile", "role"}, {"region", "eu-west-1"}}).is_null());
  EXPECT_TRUE(std::filesystem::exists(home.data() / "permissions-cache.json"));

  // The cache joins the parts of its keys with '|', so a name containing that character would make
  // a key ambiguous.
  EXPECT_EQ(commands->refused("permissions_check", {{"profile", "a|b"}, {"force", true}}),
            "'a|b' is not a valid AWS profile name.");
}

TEST_F(PermissionCommands, ARefusalReachesThePagesAndTheReport) {
  commands->ok("permissions_check", {{"profile", "role"}, {"force", false}});
  auto* cache = commands->backend().app().state<aws::PermissionsCache>();
  ASSERT_NE(cache, nullptr);
  // Hands the cache a refusal directly, as service, operation and the request's profile and
  // region, without a failing AWS request.
  cache->sink()({"ec2", "StopInstances", {"role", ""}});
  auto events = commands->shell().events_named("permissions:denied");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.dump(), R"({"profile":"role","region":"","service":"ec2","action":"ec2:StopInstances"})");
  Json report = commands->ok("permissions_get", {{"profile", "role"}});
  EXPECT_EQ(report["actions"]["ec2:StopInstances"]["state"], "denied");
  EXPECT_EQ(report["actions"]["ec2:StopInstances"]["reason"], "AWS refused a request that needs this action.");
  EXPECT_EQ(report["stale"], true);
  EXPECT_EQ(report["checkedAt"], 0);
  // The time of the refusal is not fixed by this test, so just its type is checked.
  EXPECT_TRUE(report["deniedAt"].is_number());
}

TEST_F(PermissionCommands, SignInUsesTheSsoSessionAndForgetsTheProfilesReports) {
  EXPECT_TRUE(commands->ok("aws_sso_login", {{"profile", "corpuser"}}).is_null());
  EXPECT_EQ(read_file(home.root() / "aws.log"), "sso\nlogin\n--sso-session\ncorp\nstdin:empty\n");

  commands->ok("permissions_check", {{"profile", "role"}, {"force", false}});
  // Shows that a report exists, so the null after the sign-in means it was dropped and not that it
  // was missing all along.
  ASSERT_FALSE(commands->ok("permissions_get", {{"profile", "role"}}).is_null());
  EXPECT_TRUE(commands->ok("aws_sso_login", {{"profile", "role"}}).is_null());
  EXPECT_EQ(read_file(home.root() / "aws.log"), "sso\nlogin\n--profile\nrole\nstdin:empty\n");
  EXPECT_TRUE(commands->ok("permissions_get", {{"profile", "role"}}).is_null());

  EXPECT_EQ(commands->refused("aws_sso_login", {{"profile", "-role"}}),
            "'-role' is not a valid AWS profile or SSO session name.");
  ::setenv("FAKE_AWS_EXIT", "1", 1);
  // The successful sign-in above dropped the report, so a new one is stored for the failed sign-in
  // to leave in place.
  commands->ok("permissions_check", {{"profile", "role"}, {"force", false}});
  EXPECT_EQ(commands->refused("aws_sso_login", {{"profile", "role"}}),
            "Sign-in for the profile 'role' failed: The AWS CLI reported an error.");
  ::unsetenv("FAKE_AWS_EXIT");
  EXPECT_FALSE(commands->ok("permissions_get", {{"profile", "role"}}).is_null());  // a failed sign-in keeps them
}

TEST_F(PermissionCommands, ASignInTellsItsPageAndCodeOpensOnlyThatPageAndIsCancelled) {
  EXPECT_EQ(commands->refused("aws_sso_login_open"), "No sign-in is waiting for the browser.");
  EXPECT_EQ(commands->ok("aws_sso_login_cancel"), false);

  const auto never = home.root() / "never";
  ::setenv("FAKE_AWS_STDOUT", "open the following URL:\\n\\nhttps://device.sso.eu-west-1.amazonaws.com/\\n\\n"
                              "Then enter the code:\\n\\nQWER-TY12\\n", 1);
  ::setenv("FAKE_AWS_WAIT_FOR", never.c_str(), 1);
  // The login cannot answer before the cancel further down, so it is dispatched with a probe that
  // collects the reply later instead of through `ok`, which returns the result.
  ReplyProbe login;
  ASSERT_TRUE(commands->backend().dispatcher().dispatch(
      CommandCall{.name = "aws_sso_login", .args = Json{{"profile", "corpuser"}}, .reply = login.handle()}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto prompt = [&] {
    auto events = commands->shell().events_named("aws:sign-in");
    return events.empty() ? Json::object() : events.back().payload;
  };
  // Waits for an event that carries a code. If none comes within ten seconds the loop ends and the
  // comparison below fails, rather than the test hanging.
  while (prompt().value("code", "").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(prompt(), (Json{{"profile", "corpuser"}, {"url", "https://device.sso.eu-west-1.amazonaws.com/"},
                            {"code", "QWER-TY12"}}));
  // The command takes no URL from the caller; the page opened is the one the pending sign-in
  // reported.
  EXPECT_TRUE(commands->ok("aws_sso_login_open").is_null());
  EXPECT_EQ(commands->shell().opened_urls(), std::vector<std::string>{"https://device.sso.eu-west-1.amazonaws.com/"});

  EXPECT_EQ(commands->ok("aws_sso_login_cancel"), true);
  auto answer = login.take(std::chrono::seconds(10));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "The sign-in was cancelled.");
  EXPECT_EQ(commands->refused("aws_sso_login_open"), "No sign-in is waiting for the browser.");
  ::unsetenv("FAKE_AWS_STDOUT");
  ::unsetenv("FAKE_AWS_WAIT_FOR");
  // This login can finish by itself because the wait variable was unset just above.
  EXPECT_TRUE(commands->ok("aws_sso_login", {{"profile", "corpuser"}}).is_null()) << "the slot is free again";
}

}  // namespace

}  // namespace permission_commands_itest
