// Signing in with the stand-in AWS CLI (tests/fakes/bin/aws): the arguments it gets, one
// sign-in at a time, and the sentences of its failures.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "aws/sso_login.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::read_file;
using calderix::testing::run_task;
using calderix::testing::TempDir;

namespace {

class SsoLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    options.lookup = LookupEnvironment{calderix::testing::FakeAws::source_dir() + "/tests/fakes/bin", dir.path().string()};
    options.in_progress = &flag;
    for (auto name : {"FAKE_AWS_WAIT_FOR", "FAKE_AWS_STDERR", "FAKE_AWS_SIGNAL", "FAKE_AWS_EXIT"}) ::unsetenv(name);
    ::setenv("FAKE_AWS_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    for (auto name : {"FAKE_AWS_LOG", "FAKE_AWS_WAIT_FOR", "FAKE_AWS_STDERR", "FAKE_AWS_SIGNAL", "FAKE_AWS_EXIT"})
      ::unsetenv(name);
  }
  std::optional<std::string> run(SsoLoginTarget target) { return run_task(run_aws_sso_login(std::move(target), options)); }

  TempDir dir;
  std::string log = (dir / "aws.log").string();
  std::atomic<bool> flag{false};
  SsoLoginOptions options;
};

TEST(SsoLoginName, LettersDigitsAndFiveMarks) {
  EXPECT_FALSE(validate_sso_login_name("dev.team_1-a@b+c"));
  for (auto bad : {"", "-dev", "a b", "dévé", "a/b", "a;rm"}) {
    EXPECT_EQ(validate_sso_login_name(bad), "'" + std::string(bad) + "' is not a valid AWS profile or SSO session name.");
  }
}

TEST(SsoLoginTarget, TheProfilesSsoSessionOrTheProfile) {
  TempDir dir;
  auto env = std::make_shared<MapEnvironment>();
  env->set("AWS_CONFIG_FILE", (dir / "config").string());
  std::ofstream(dir / "config") << "[profile dev]\r\nsso_session = corp\n[ profile  spaced ]\n  sso_session=  s2 \n"
                                   "[bare]\nsso_session = s3\nsso_session = later\n[profile empty]\nsso_session =\n"
                                   "[profile other]\nregion = x\n[sso-session corp]\nsso_start_url = u\n";
  using K = SsoLoginTarget::Kind;
  // Read as the credentials are: a repeated key's last value counts.
  for (auto [profile, kind, name] : std::initializer_list<std::tuple<const char*, K, const char*>>{
           {"dev", K::SsoSession, "corp"}, {"spaced", K::SsoSession, "s2"}, {"bare", K::SsoSession, "later"},
           {"empty", K::Profile, "empty"}, {"other", K::Profile, "other"}, {"missing", K::Profile, "missing"}}) {
    EXPECT_EQ(resolve_sso_login_target(profile, *env), (SsoLoginTarget{kind, name})) << profile;
  }
  env->set("AWS_CONFIG_FILE", (dir / "none").string());
  EXPECT_EQ(resolve_sso_login_target("dev", *env), (SsoLoginTarget{K::Profile, "dev"}));
}

TEST_F(SsoLogin, RunsTheCliWithArgumentsOnlyAndNoInput) {
  EXPECT_FALSE(run({SsoLoginTarget::Kind::SsoSession, "corp"}));
  EXPECT_EQ(read_file(log), "sso\nlogin\n--sso-session\ncorp\nstdin:empty\n");
  EXPECT_FALSE(run({SsoLoginTarget::Kind::Profile, "dev@x"}));
  EXPECT_EQ(read_file(log), "sso\nlogin\n--profile\ndev@x\nstdin:empty\n");
  EXPECT_FALSE(flag.load());
}

TEST_F(SsoLogin, FailuresGiveTheirSentence) {
  struct Case {
    std::string name;
    std::vector<std::pair<const char*, const char*>> env;
    SsoLoginTarget target;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"first non-blank line", {{"FAKE_AWS_EXIT", "1"}, {"FAKE_AWS_STDERR", "\\n   \\n  Token request failed \\nmore\\n"}},
       {SsoLoginTarget::Kind::Profile, "dev"}, "Sign-in for the profile 'dev' failed: Token request failed"},
      {"blank standard error", {{"FAKE_AWS_EXIT", "2"}, {"FAKE_AWS_STDERR", "\\n \\n"}},
       {SsoLoginTarget::Kind::SsoSession, "corp"}, "Sign-in for the SSO session 'corp' failed: The AWS CLI reported an error."},
      {"death by signal", {{"FAKE_AWS_SIGNAL", "KILL"}},
       {SsoLoginTarget::Kind::Profile, "dev"}, "Sign-in for the profile 'dev' failed: The AWS CLI reported an error."},
      {"secrets redacted", {{"FAKE_AWS_EXIT", "1"}, {"FAKE_AWS_STDERR", "failed: aws_secret_access_key=abc123SECRET\\n"}},
       {SsoLoginTarget::Kind::Profile, "dev"}, ""},
      {"bad name never runs", {}, {SsoLoginTarget::Kind::SsoSession, "-x"}, "'-x' is not a valid AWS profile or SSO session name."},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    for (auto [k, v] : c.env) ::setenv(k, v, 1);
    auto got = run(c.target);
    for (auto [k, v] : c.env) ::unsetenv(k);
    ASSERT_TRUE(got) << c.name;
    if (c.sentence.empty()) {
      EXPECT_EQ(got->find("abc123SECRET"), std::string::npos) << *got;
      EXPECT_TRUE(got->starts_with("Sign-in for the profile 'dev' failed: failed: ")) << *got;
    } else {
      EXPECT_EQ(*got, c.sentence) << c.name;
    }
    EXPECT_FALSE(flag.load()) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(log));  // the last case never started the CLI
}

TEST_F(SsoLogin, WithoutTheCliItSaysSo) {
  // Nothing in PATH, and none of the usual install folders: the machine's own CLI is not seen.
  options.lookup = LookupEnvironment{dir.path().string(), dir.path().string(), std::vector<std::string>{}};
  ASSERT_FALSE(find_executable("aws", options.lookup));
  auto got = run({SsoLoginTarget::Kind::Profile, "dev"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "The AWS CLI was not found. Install it, or run `aws sso login` in a terminal.");
}

TEST_F(SsoLogin, ASecondSignInIsRefusedAtOnceAndTheFirstGoesOn) {
  const auto gate = dir / "browser-done";
  ::setenv("FAKE_AWS_WAIT_FOR", gate.c_str(), 1);
  Runtime runtime({1, 1});
  std::promise<std::optional<std::string>> first_done;
  asio::co_spawn(runtime.executor(), run_aws_sso_login({SsoLoginTarget::Kind::Profile, "dev"}, options),
                 [&](std::exception_ptr, std::optional<std::string> r) { first_done.set_value(r); });
  auto first = first_done.get_future();
  // The first run holds the flag from before it starts the CLI until the CLI ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flag.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(flag.load());
  EXPECT_EQ(run({SsoLoginTarget::Kind::Profile, "ops"}), "A sign-in is already open in your browser. Finish it first.");
  EXPECT_NE(first.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  std::ofstream(gate) << "";
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(first.get());
  EXPECT_EQ(read_file(log), "sso\nlogin\n--profile\ndev\nstdin:empty\n");
  ::unsetenv("FAKE_AWS_WAIT_FOR");
  EXPECT_FALSE(run({SsoLoginTarget::Kind::Profile, "ops"}));  // a third call starts a new CLI
}

}  // namespace
