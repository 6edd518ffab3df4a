// Signing in with the stand-in AWS CLI (tests/fakes/bin/aws): the arguments it gets, one
// sign-in at a time, and the sentences of its failures.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "aws/permissions_texts.hpp"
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
    options.control = &control;
    for (auto name : {"FAKE_AWS_WAIT_FOR", "FAKE_AWS_STDERR", "FAKE_AWS_STDOUT", "FAKE_AWS_SIGNAL", "FAKE_AWS_EXIT"}) {
      ::unsetenv(name);
    }
    ::setenv("FAKE_AWS_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    for (auto name : {"FAKE_AWS_LOG", "FAKE_AWS_WAIT_FOR", "FAKE_AWS_STDERR", "FAKE_AWS_STDOUT", "FAKE_AWS_SIGNAL",
                      "FAKE_AWS_EXIT"}) {
      ::unsetenv(name);
    }
  }
  // Blocks until the sign-in has ended. No value means success, a text is the sentence for the
  // user.
  std::optional<std::string> run(SsoLoginTarget target) { return run_task(run_aws_sso_login(std::move(target), options)); }

  TempDir dir;
  std::string log = (dir / "aws.log").string();
  // The options keep the address of this flag and of control, so both have to outlive any sign-in
  // still running.
  std::atomic<bool> flag{false};
  SignInControl control;
  SsoLoginOptions options;
};

// The CLI's own output while it waits for the browser (AWS CLI v2, device code form).
constexpr const char* kCliPrompt =
    "Attempting to automatically open the SSO authorization page in your default browser.\\n"
    "If the browser does not open or you wish to use a different device to authorize this request, open the "
    "following URL:\\n\\nhttps://device.sso.eu-west-1.amazonaws.com/\\n\\nThen enter the code:\\n\\nQWER-TY12\\n";

// Starts a sign-in on the runtime; the future holds its answer once the CLI has ended.
std::future<std::optional<std::string>> start(Runtime& runtime, SsoLoginTarget target, SsoLoginOptions options) {
  // Shared because this function returns while the CLI is still running; the completion handler
  // then keeps the promise alive.
  auto done = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = done->get_future();
  asio::co_spawn(runtime.executor(), run_aws_sso_login(std::move(target), std::move(options)),
                 [done](std::exception_ptr e, std::optional<std::string> r) {
                   // Passing the exception on makes get() rethrow it instead of leaving the caller
                   // waiting for an answer.
                   if (e) done->set_exception(e);
                   else done->set_value(std::move(r));
                 });
  return answer;
}

// The accepted name holds all five marks: dot, underscore, hyphen, at sign and plus. A leading
// hyphen is refused, as the CLI could read such a name as an option; letters outside ASCII are
// refused too.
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
  // One file gathers the odd spellings: a CRLF line end, extra blanks in the section name and
  // around the value, a section without the word profile, a key given twice and a key with no
  // value.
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
  // A configuration file that does not exist is no error: the profile itself becomes the target.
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
    // Removes the log of the case before, so that a log found afterwards belongs to this one.
    std::filesystem::remove(log);
    for (auto [k, v] : c.env) ::setenv(k, v, 1);
    auto got = run(c.target);
    // Cleared after each case, or a signal or exit code would carry over into the next one.
    for (auto [k, v] : c.env) ::unsetenv(k);
    ASSERT_TRUE(got) << c.name;
    // The redaction case has no fixed sentence: it only checks that the secret is gone and that
    // the text before it survived.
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

// The usage text `aws sso login` gets from the CLI's version 1 (which has no such command).
constexpr const char* kVersionOneUsage =
    "usage: Note: AWS CLI version 2, the latest major version of the AWS CLI, is now stable and recommended for general "
    "use. For more information, see the AWS CLI version 2 installation instructions at: "
    "https://docs.aws.amazon.com/cli/latest/userguide/install-cliv2.html\n\n"
    "usage: aws [options] <command> <subcommand> [<subcommand> ...] [parameters]\n"
    "To see help text, you can run:\n\n  aws help\n  aws <command> help\n  aws <command> <subcommand> help\n\n"
    "aws: error: argument operation: Invalid choice, valid choices are:\n";

TEST_F(SsoLogin, VersionOneOfTheCliIsNamedAndNeverAskedToSignIn) {
  ::setenv("FAKE_AWS_VERSION", "aws-cli/1.45.11 Python/3.11.7 Linux/6.1.0 botocore/1.43.11", 1);
  ::setenv("FAKE_AWS_STDERR", kVersionOneUsage, 1);
  ::setenv("FAKE_AWS_EXIT", "2", 1);
  std::vector<SignInPrompt> prompts;
  options.on_prompt = [&](const SignInPrompt& p) { prompts.push_back(p); };
  // FAKE_AWS_VERSION is cleared right after this run because TearDown does not cover it.
  const auto got = run({SsoLoginTarget::Kind::Profile, "dev"});
  ::unsetenv("FAKE_AWS_VERSION");
  ::unsetenv("FAKE_AWS_STDERR");
  ::unsetenv("FAKE_AWS_EXIT");
  EXPECT_EQ(got,
            "Signing in needs AWS CLI version 2 (found 1.45.11). Install version 2 of the AWS CLI, or run `aws sso login` "
            "with it in a terminal, then try again.");
  EXPECT_FALSE(std::filesystem::exists(log));  // `aws sso login` never ran
  // The usage text contains an https address. No prompt and no address in control show that it was
  // not taken for a sign-in page.
  EXPECT_TRUE(prompts.empty());
  EXPECT_FALSE(control.url());
  EXPECT_FALSE(flag.load());
}

// The version is what follows "aws-cli/" up to the next blank, so the Python and botocore versions
// in the same text are not picked up. Without that mark there is no version.
TEST(CliVersion, ReadFromEitherForm) {
  EXPECT_EQ(cli_version("aws-cli/2.9.19 Python/3.11.2 Linux/6.1 source/x86_64.debian.12 prompt/off\n"), "2.9.19");
  EXPECT_EQ(cli_version("aws-cli/1.45.11 Python/3.11.7 Linux/6.1 botocore/1.43.11"), "1.45.11");
  EXPECT_EQ(cli_version("usage: aws [options]"), std::nullopt);
}

TEST_F(SsoLogin, WithoutTheCliItSaysSo) {
  // Nothing in PATH, and none of the usual install folders: the machine's own CLI is not seen.
  options.lookup = LookupEnvironment{dir.path().string(), dir.path().string(), std::vector<std::string>{}};
  // Stops the test before the run if a real CLI can still be found, since the run would then start
  // it.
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
  // Without this the second call might take the slot first, and the wrong sign-in would be
  // refused.
  ASSERT_TRUE(flag.load());
  EXPECT_EQ(run({SsoLoginTarget::Kind::Profile, "ops"}), "A sign-in is already open in your browser. Finish it first.");
  // A wait of zero only looks: the refusal must not have ended the first sign-in.
  EXPECT_NE(first.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  // Opening the stream creates the file, which lets the first CLI finish.
  std::ofstream(gate) << "";
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(first.get());
  // Only "dev" is in the log, so the refused call for "ops" did not reach the CLI.
  EXPECT_EQ(read_file(log), "sso\nlogin\n--profile\ndev\nstdin:empty\n");
  ::unsetenv("FAKE_AWS_WAIT_FOR");
  EXPECT_FALSE(run({SsoLoginTarget::Kind::Profile, "ops"}));  // a third call starts a new CLI
}

TEST(SignInPromptReading, TheAddressAndTheCodeOfEachForm) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<SignInPrompt> prompt;
  };
  // A code is two groups of four capitals or digits, alone on its line or given as user_code in
  // the address; "ABCDE-FGH" and lower case do not count. A code without an address gives nothing,
  // while an address without a code gives a prompt with an empty code. The dot that ends a
  // sentence is cut from the address, and an address that follows other words in a usage text is
  // ignored.
  const std::vector<Case> cases = {
      {"device code form",
       "Attempting to automatically open the SSO authorization page in your default browser.\n"
       "If the browser does not open ... open the following URL:\n\nhttps://device.sso.us-east-1.amazonaws.com/\n\n"
       "Then enter the code:\n\nABCD-EFGH\n",
       SignInPrompt{"https://device.sso.us-east-1.amazonaws.com/", "ABCD-EFGH"}},
      {"the code in the address", "open the following URL:\n\nhttps://device.sso.eu-west-1.amazonaws.com/?user_code=WXYZ-1234\n",
       SignInPrompt{"https://device.sso.eu-west-1.amazonaws.com/?user_code=WXYZ-1234", "WXYZ-1234"}},
      {"address only so far", "open the following URL:\r\n\r\nhttps://oidc.eu-west-1.amazonaws.com/authorize?client_id=x.\r\n",
       SignInPrompt{"https://oidc.eu-west-1.amazonaws.com/authorize?client_id=x", ""}},
      {"no address yet", "Attempting to automatically open the SSO authorization page\nABCD-EFGH\n", std::nullopt},
      {"not a code", "https://a.example/\nabcd-efgh\nABCDE-FGH\n", SignInPrompt{"https://a.example/", ""}},
      {"a bare scheme", "https:// and nothing", std::nullopt},
      {"an address inside a usage text",
       "usage: Note: AWS CLI version 2 ... installation instructions at: "
       "https://docs.aws.amazon.com/cli/latest/userguide/install-cliv2.html\n\nusage: aws [options]\n",
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_sign_in_prompt(c.output), c.prompt) << c.name;
}

TEST_F(SsoLogin, ThePromptReachesTheCallerAndCancelEndsTheCliAndFreesTheSlot) {
  ::setenv("FAKE_AWS_STDOUT", kCliPrompt, 1);
  ::setenv("FAKE_AWS_WAIT_FOR", (dir / "never").c_str(), 1);  // the user never finishes
  Runtime runtime({2, 1});
  auto prompted = std::make_shared<std::promise<SignInPrompt>>();
  auto seen = std::make_shared<std::atomic<bool>>(false);
  // A copy, so that only the first sign-in reports prompts here; it still shares the flag and the
  // control with options.
  SsoLoginOptions first = options;
  first.on_prompt = [prompted, seen](const SignInPrompt& p) {
    // A prompt can arrive with the address before the code is known, and setting a promise twice
    // throws. So the callback waits for a code and lets only the first such prompt through.
    if (!p.code.empty() && !seen->exchange(true)) prompted->set_value(p);
  };
  auto answer = start(runtime, {SsoLoginTarget::Kind::Profile, "dev"}, first);
  auto prompt = prompted->get_future();
  ASSERT_EQ(prompt.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(prompt.get(), (SignInPrompt{"https://device.sso.eu-west-1.amazonaws.com/", "QWER-TY12"}));
  // While the sign-in is open, the control offers the same address to callers that did not get the
  // callback.
  EXPECT_EQ(control.url(), "https://device.sso.eu-west-1.amazonaws.com/");
  EXPECT_EQ(run({SsoLoginTarget::Kind::Profile, "ops"}), "A sign-in is already open in your browser. Finish it first.");

  // True means there was a sign-in to end. The file the CLI waits for is never created, so only
  // the cancel can explain the quick answer.
  EXPECT_TRUE(control.cancel());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "The sign-in was cancelled.");
  EXPECT_FALSE(flag.load());
  EXPECT_FALSE(control.url());
  EXPECT_FALSE(control.cancel()) << "nothing left to cancel";

  // The slot is free: the next sign-in starts its own CLI, which finishes.
  ::unsetenv("FAKE_AWS_WAIT_FOR");
  EXPECT_FALSE(run({SsoLoginTarget::Kind::Profile, "ops"}));
  // The log now holds the run for "ops" alone, which proves that a new CLI was started after the
  // cancel.
  EXPECT_EQ(read_file(log), "sso\nlogin\n--profile\nops\nstdin:empty\n");
}

TEST_F(SsoLogin, ThePassingOfTheTimeLimitEndsTheCliAndFreesTheSlot) {
  ::setenv("FAKE_AWS_STDOUT", kCliPrompt, 1);
  ::setenv("FAKE_AWS_WAIT_FOR", (dir / "never").c_str(), 1);
  // Short enough for a test, and it also pins the wording below a minute: 400 ms is shown as 0.4
  // seconds.
  options.timers.limit = std::chrono::milliseconds(400);
  EXPECT_EQ(run({SsoLoginTarget::Kind::Profile, "dev"}),
            "The sign-in was not finished within 0.4 seconds, so it was stopped. Sign in again.");
  EXPECT_FALSE(flag.load());
  // After the time limit nothing is left to cancel, just as after a cancel.
  EXPECT_FALSE(control.cancel());
  ::unsetenv("FAKE_AWS_WAIT_FOR");
  // The limit of 400 ms still applies, but the CLI no longer waits for a file and ends by itself.
  EXPECT_FALSE(run({SsoLoginTarget::Kind::Profile, "dev"}));
}

TEST(SignInTimeLimit, TenMinutesUnlessTold) {
  EXPECT_EQ(SsoLoginTimers{}.limit, std::chrono::minutes(10));
  // Whole minutes are worded as minutes, unlike the fraction of a second in the test above.
  EXPECT_EQ(sign_in_timed_out_text(std::chrono::minutes(10)),
            "The sign-in was not finished within 10 minutes, so it was stopped. Sign in again.");
}

}  // namespace
