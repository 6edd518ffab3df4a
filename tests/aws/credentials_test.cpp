// The credential chain of a named profile, in a temporary home, against the fake endpoint
// (STS, the SSO portal and SSO OIDC).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "aws/call.hpp"
#include "core/text/time_text.hpp"
#include "aws/loaders.hpp"
#include "aws/credentials/profile_credentials.hpp"
#include "aws/credentials/sso_token.hpp"
#include "aws_test_support.hpp"
#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

namespace fs = std::filesystem;
using testing::FakeAws;
using testing::run_task;

// Each test writes its own AWS files under a temporary home and resolves a profile through an
// environment map and a clock that moves when told to. Neither the real home nor the real
// variables decide the outcome.
class CredentialsTest : public ::testing::Test {
 protected:
  // One endpoint serves the whole suite, so recorded requests and settings would carry over from
  // test to test; SetUp resets it for that reason.
  static void SetUpTestSuite() { fake_ = new FakeAws(); }
  static void TearDownTestSuite() { delete fake_; }

  void SetUp() override {
    // The token files are written with ofstream, which does not create folders.
    fs::create_directories(home_ / ".aws/sso/cache");
    env_ = std::make_shared<MapEnvironment>();
    env_->set("HOME", home_.string());
    env_->set("PATH", "/usr/local/bin:/usr/bin:/bin");
    // These keys are there in each test unless it replaces them, so a chain that wrongly falls
    // back to the environment shows up as AKIAFROMTHETERMINAL.
    env_->set("AWS_ACCESS_KEY_ID", "AKIAFROMTHETERMINAL");
    env_->set("AWS_SECRET_ACCESS_KEY", "terminal-secret");
    if (fake_->available()) {
      fake_->reset();
      // Sends the requests of the chain itself, to STS, the SSO portal and OIDC, to the fake
      // instead of to AWS.
      env_->set("AWS_ENDPOINT_URL", fake_->url());
    }
  }

  // Replaces the whole file, so a test has to give all its profiles in one call for each file.
  void write(const std::string& name, const std::string& text) { std::ofstream(home_ / ".aws" / name) << text; }
  // The context points to the fixture's clock and shares its environment map, so a provider sees
  // later changes to both and must not outlive the test.
  ChainContext context() {
    ChainContext c;
    c.env = env_;
    c.http = http_;
    c.timers.clock = &clock_;
    c.skew = std::make_shared<ClockSkew>();
    return c;
  }
  // Builds a new provider for each call, so keys cached by an earlier one are not used. Tests
  // about caching keep one provider and call it themselves.
  Credentials resolve(const std::string& profile) { return run_task(profile_credentials(profile, context())->credentials()); }
  // Passes AwsError only; another exception escapes and fails the test. If nothing is thrown the
  // failure is recorded and an empty text returned, so the caller's own checks still run.
  std::string failure(const std::string& profile) {
    try {
      resolve(profile);
    } catch (const AwsError& e) {
      EXPECT_EQ(e.kind(), AwsErrorKind::Credentials);
      return e.full_text();
    }
    ADD_FAILURE() << "no failure for " << profile;
    return {};
  }
  void need_fake() {
    if (!fake_->available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
  }

  static FakeAws* fake_;
  std::shared_ptr<HttpClient> http_ = std::make_shared<HttpClient>(&test::transfer_pool());
  testing::TempDir temp_{"calderix-creds-"};
  // A reference into temp_, which has to be declared first so that it exists when this is bound.
  const fs::path& home_ = temp_.path();
  std::shared_ptr<MapEnvironment> env_;
  ManualClock clock_{std::chrono::system_clock::now()};
};

// Stays null until SetUpTestSuite runs, so it cannot be used while the tests are being registered.
FakeAws* CredentialsTest::fake_ = nullptr;

TEST_F(CredentialsTest, NamedProfileWinsOverTerminalKeys) {
  // No config file exists in this test: a section in the credentials file alone is enough to
  // define a profile.
  write("credentials", "[dev]\naws_access_key_id = AKIADEV\naws_secret_access_key = dev-secret\n");
  Credentials c = resolve("dev");
  EXPECT_EQ(c.access_key_id, "AKIADEV");
  EXPECT_EQ(c.source, "static");
  // A named profile that no file defines does not fall back to the terminal's keys.
  EXPECT_NE(failure("prod").find("AWS profile 'prod' was not found in "), std::string::npos);
  // "default" without a file entry means the environment's keys, as for the command-line tool.
  EXPECT_EQ(resolve("default").access_key_id, "AKIAFROMTHETERMINAL");
}

TEST_F(CredentialsTest, ConfigAndCredentialsFilesMerge) {
  write("config", "[profile dev]\nregion = eu-west-1\naws_access_key_id = AKIACONFIG\naws_secret_access_key = c\n");
  write("credentials", "[dev]\naws_access_key_id = AKIACREDS\naws_secret_access_key = k\naws_session_token = tok\n");
  // Both files give dev a key pair. The credentials file wins, and its session token has to come
  // along, since mixing the keys of one file with the token of the other would make a set that AWS
  // rejects.
  Credentials c = resolve("dev");
  EXPECT_EQ(c.access_key_id, "AKIACREDS");
  EXPECT_EQ(c.session_token, "tok");
}

TEST_F(CredentialsTest, CredentialProcessIsCachedUntilNearExpiryAndRerunAfter) {
  // The helper adds a line to the counter file and prints the line count as part of the key id, so
  // AKIAPROC1 and AKIAPROC2 tell which run the keys came from.
  auto script = home_ / "creds.sh";
  auto counter = home_ / "count";
  // Fixed once, so both runs of the helper report the same expiry, 30 minutes after the start.
  auto expiry = format_iso8601(clock_.wall_now() + std::chrono::minutes(30));
  std::ofstream(script) << "#!/bin/sh\necho x >> '" << counter.string() << "'\n"
                        << "n=$(wc -l < '" << counter.string() << "')\n"
                        << "printf '{\"Version\": 1, \"AccessKeyId\": \"AKIAPROC%s\", \"SecretAccessKey\": \"s\", "
                           "\"SessionToken\": \"t\", \"Expiration\": \""
                        << expiry << "\"}' $n\n";
  // The helper is started directly, not passed to sh, so the file needs its execute permission.
  fs::permissions(script, fs::perms::owner_all);
  write("config", "[profile proc]\ncredential_process = \"" + script.string() + "\" --flag 'two words'\n");
  // Kept for all three calls, because the cache under test lives in the provider.
  auto provider = profile_credentials("proc", context());
  EXPECT_EQ(run_task(provider->credentials()).access_key_id, "AKIAPROC1");
  clock_.advance(std::chrono::minutes(20));
  EXPECT_EQ(run_task(provider->credentials()).access_key_id, "AKIAPROC1");  // 10 minutes left: cached
  // Now 26 of the 30 minutes have passed. The 4 left are under the 5-minute limit, while the 10
  // left at the previous call were not.
  clock_.advance(std::chrono::minutes(6));
  EXPECT_EQ(run_task(provider->credentials()).access_key_id, "AKIAPROC2");  // within 5 minutes: run again
}

// Keys the helper says have already expired are refused at once, naming the profile and the helper,
// and no request goes out with them; keys that come with little time left are used until they
// expire, the helper run once for them.
TEST_F(CredentialsTest, CredentialProcessKeysAreHeldUntilTheirExpirationAndExpiredOnesRefused) {
  need_fake();
  // The helper reads its expiry from a separate file at each run, so the test decides what the
  // next run returns by rewriting that file and leaves the script alone.
  auto script = home_ / "issue-keys";
  auto counter = home_ / "runs";
  auto expiration = home_ / "expiration";
  std::ofstream(script) << "#!/bin/sh\necho x >> '" << counter.string() << "'\n"
                        << "printf '{\"Version\": 1, \"AccessKeyId\": \"AKIDEXAMPLE\", \"SecretAccessKey\": "
                           "\"wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\", \"Expiration\": \"%s\"}' \"$(cat '"
                        << expiration.string() << "')\"\n";
  fs::permissions(script, fs::perms::owner_all);
  write("config", "[profile proc]\nregion = us-east-1\ncredential_process = " + script.string() + "\n");
  // Each run of the helper leaves one line, so the lines are the runs; a file that does not exist
  // yet counts as 0.
  auto runs = [&] {
    std::ifstream in(counter);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  auto provider = profile_credentials("proc", context());
  // The client gets the same provider and the same clock as the chain, so the cached keys last
  // from one request to the next and both judge expiry at the same moment.
  SdkConfig config = test::fake_config(*fake_, http_, {});
  config.credentials = provider;
  config.timers.clock = &clock_;
  ServiceClient sqs(config, services::sqs);
  // Turns success and refusal into text, so each step below compares one string and a refusal does
  // not end the test.
  auto list = [&]() -> std::string {
    try {
      run_task(call(sqs, "ListQueues", Json::object(), {"list SQS queues", "sqs:ListQueues"}));
      return "listed";
    } catch (const UserError& e) {
      return e.what();
    }
  };

  const std::string past = format_iso8601(clock_.wall_now() - std::chrono::minutes(1));
  std::ofstream(expiration) << past;
  EXPECT_EQ(list(), "The credential_process of AWS profile 'proc' (" + script.string() +
                        ") returned keys that expired at " + past +
                        ". Make it return keys that are still valid, then try again.");
  EXPECT_EQ(runs(), 1);
  // The refusal comes before anything is sent; keys known to be expired would just be rejected by
  // the service.
  EXPECT_EQ(fake_->requests().size(), 0u);

  // Two minutes is already inside the window in which keys are renewed early. If that window alone
  // decided, the helper would run for each request; the keys are held instead until they really
  // expire.
  std::ofstream(expiration) << format_iso8601(clock_.wall_now() + std::chrono::minutes(2));
  EXPECT_EQ(list(), "listed");
  clock_.advance(std::chrono::seconds(60));
  EXPECT_EQ(list(), "listed");
  EXPECT_EQ(runs(), 2);  // once for the refused keys, once for these
  // Together with the 60 seconds above this makes 121, one more than the 120 the keys had, so the
  // next request has to ask the helper again.
  clock_.advance(std::chrono::seconds(61));
  std::ofstream(expiration) << format_iso8601(clock_.wall_now() + std::chrono::hours(1));
  EXPECT_EQ(list(), "listed");
  EXPECT_EQ(runs(), 3);  // expired: asked again
  // One for each listing that succeeded; the refused attempt added none.
  EXPECT_EQ(fake_->requests().size(), 3u);
}

TEST_F(CredentialsTest, CredentialProcessFailuresAreCredentialErrors) {
  // The two helpers fail in different ways: /bin/false prints nothing and exits with 1, while
  // /bin/echo exits with 0 but prints text that is not JSON. Both the exit status and the output
  // have to be checked.
  write("config", "[profile bad]\ncredential_process = /bin/false\n[profile junk]\ncredential_process = /bin/echo not json\n");
  EXPECT_NE(failure("bad").find("failed with exit status 1"), std::string::npos);
  EXPECT_NE(failure("junk").find("JSON"), std::string::npos);
}

TEST_F(CredentialsTest, CredentialProcessRunsArgvWithoutAShellWithinItsTimeLimit) {
  // The helper, found through the profile's PATH, prints its three arguments and whatever it
  // reads from standard input (the null device: nothing) as the key id.
  const auto bin = home_ / "bin";
  fs::create_directories(bin);
  // The cat in the script returns when standard input ends. If the helper were given an input that
  // stays open, it would wait there until the time limit instead of printing keys.
  std::ofstream(bin / "print-creds")
      << "#!/bin/sh\nin=$(cat)\n"
         "printf '{\"Version\": 1, \"AccessKeyId\": \"%s|%s|%s|%s\", \"SecretAccessKey\": \"s\"}' \"$1\" \"$2\" \"$3\" \"$in\"\n";
  fs::permissions(bin / "print-creds", fs::perms::owner_all);
  // The helper's folder is added to the environment map and not to the test's own process, so
  // finding print-creds shows that the map's PATH is searched.
  env_->set("PATH", bin.string() + ":/usr/bin:/bin");
  // The first command quotes its arguments in three ways: single quotes, double quotes and a
  // backslash before the blank. $HOME and the semicolon would be expanded or split by a shell and
  // must arrive as they are.
  write("config",
        "[profile words]\ncredential_process = print-creds 'a $HOME;b' \"c d\" e\\ f\n"
        "[profile slow]\ncredential_process = /bin/sleep 30\n"
        "[profile missing]\ncredential_process = no-such-helper --flag\n");
  // The text after the last bar is what the helper read from standard input, here nothing.
  EXPECT_EQ(resolve("words").access_key_id, "a $HOME;b|c d|e f|");

  ChainContext quick = context();
  // Far shorter than the 30 seconds the slow helper sleeps, so the limit is what ends it.
  quick.process_timeout = std::chrono::milliseconds(200);
  // Does the work of failure(), which always builds its own context and so could not carry the
  // shorter limit.
  auto quick_failure = [&](const std::string& profile) {
    try {
      run_task(profile_credentials(profile, quick)->credentials());
    } catch (const AwsError& e) {
      return e.full_text();
    }
    return std::string("no failure");
  };
  EXPECT_NE(quick_failure("slow").find("The credential_process of AWS profile 'slow' did not finish within 200 ms."), std::string::npos);
  EXPECT_NE(quick_failure("missing").find("could not be started: no-such-helper was not found or cannot be run."), std::string::npos);
}

TEST_F(CredentialsTest, AssumeRoleWithSourceProfileChainsAndSignsWithTheSource) {
  need_fake();
  // The region of base is in this file and its keys are in the credentials file, so the chain
  // needs the merged profile. The source of deeper is admin, itself a role, which makes a chain of
  // two roles on top of one key pair.
  write("config",
        "[profile base]\nregion = us-east-1\n"
        "[profile admin]\nrole_arn = arn:aws:iam::123456789012:role/Admin\nsource_profile = base\nrole_session_name = me\n"
        "[profile deeper]\nrole_arn = arn:aws:iam::123456789012:role/Deeper\nsource_profile = admin\n");
  write("credentials", std::string("[base]\naws_access_key_id = ") + FakeAws::kAccessKeyId +
                           "\naws_secret_access_key = " + FakeAws::kSecretKey + "\n");
  Credentials admin = resolve("admin");
  // A search limited to position 0 can match at the start alone, so this tests for the prefix that
  // the fake gives the temporary keys it issues.
  EXPECT_EQ(admin.access_key_id.rfind("ASIAFAKE", 0), 0u);
  EXPECT_FALSE(admin.session_token.empty());
  ASSERT_TRUE(admin.expiration);
  Json reqs = fake_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["operation"], "AssumeRole");
  // A signed request names the access key id in its authorization header, so this shows that the
  // keys of base signed it.
  EXPECT_NE(reqs[0]["headers"]["authorization"].get<std::string>().find(FakeAws::kAccessKeyId), std::string::npos);
  EXPECT_NE(reqs[0]["body"].get<std::string>().find("RoleSessionName=me"), std::string::npos);

  // Clears the recorded requests, so the counts and indexes below start from zero again.
  fake_->control("DELETE", "/requests");
  // A new provider knows nothing of the role assumed above, so admin is assumed once more before
  // deeper.
  Credentials deeper = resolve("deeper");
  reqs = fake_->requests();
  ASSERT_EQ(reqs.size(), 2u);  // admin first, then deeper signed with admin's keys
  EXPECT_NE(reqs[1]["headers"]["authorization"].get<std::string>().find("ASIAFAKE"), std::string::npos);
  EXPECT_NE(deeper.access_key_id, admin.access_key_id);
}

TEST_F(CredentialsTest, RoleCycleIsRefused) {
  // Neither profile has keys of its own, so following source_profile from one to the other would
  // never reach any.
  write("config",
        "[profile a]\nrole_arn = arn:aws:iam::1:role/A\nsource_profile = b\n"
        "[profile b]\nrole_arn = arn:aws:iam::1:role/B\nsource_profile = a\n");
  std::string text = failure("a");
  EXPECT_NE(text.find("cycle"), std::string::npos) << text;
  // The message gives the path walked, with the repeated name at the end, so the user can see
  // which link to change.
  EXPECT_NE(text.find("a -> b -> a"), std::string::npos) << text;
}

TEST_F(CredentialsTest, RoleFromEnvironmentKeysAndRefusedRole) {
  need_fake();
  // The fixture's terminal keys are replaced by the pair the fake knows, since with
  // credential_source = Environment these are the keys that sign the request to STS.
  env_->set("AWS_ACCESS_KEY_ID", FakeAws::kAccessKeyId);
  env_->set("AWS_SECRET_ACCESS_KEY", FakeAws::kSecretKey);
  write("config",
        "[profile envrole]\nrole_arn = arn:aws:iam::1:role/R\ncredential_source = Environment\n"
        "[profile denied]\nrole_arn = arn:aws:iam::1:role/denied\ncredential_source = Environment\n"
        "[profile imds]\nrole_arn = arn:aws:iam::1:role/R\ncredential_source = Ec2InstanceMetadata\n");
  EXPECT_EQ(resolve("envrole").access_key_id.rfind("ASIAFAKE", 0), 0u);
  std::string text = failure("denied");
  EXPECT_NE(text.find("AccessDenied"), std::string::npos) << text;
  // A source the chain does not offer has to be reported by name of the problem; going on to the
  // environment's keys would assume the role as someone else.
  EXPECT_NE(failure("imds").find("not available"), std::string::npos);
}

// An AccessDenied can come from the action or from assuming the role before it. Here it is the
// role, so the sentence must not tell the user to ask for ec2:DescribeInstances.
TEST_F(CredentialsTest, ARefusedRoleIsACredentialFailureNotAMissingPermission) {
  need_fake();
  env_->set("AWS_ACCESS_KEY_ID", FakeAws::kAccessKeyId);
  env_->set("AWS_SECRET_ACCESS_KEY", FakeAws::kSecretKey);
  write("config", "[profile denied]\nrole_arn = arn:aws:iam::1:role/denied\ncredential_source = Environment\n");
  SdkConfig config;
  config.region = "us-east-1";
  config.env = env_;
  config.http = http_;
  config.timers.clock = &clock_;
  config.skew = std::make_shared<ClockSkew>();
  // The provider is handed over unresolved. The role is assumed when the call first needs keys, so
  // its refusal comes out of the EC2 call.
  config.credentials = profile_credentials("denied", context());
  try {
    run_task(call(ServiceClient(config, services::ec2), "DescribeInstances", Json::object(),
             Action{"list EC2 instances", "ec2:DescribeInstances"}));
    FAIL() << "the role was refused";
  } catch (const UserError& e) {
    // STS's refusal, not a sign-in and not the action's permission.
    EXPECT_TRUE(std::string_view(e.what()).starts_with(
        "AWS profile 'denied' could not assume the role arn:aws:iam::1:role/denied: AccessDenied"))
        << e.what();
  }
  // The request to STS is recorded too, so the list need not be empty; it just must not contain
  // one to EC2.
  for (const auto& r : fake_->requests()) EXPECT_NE(r["service"], "ec2") << "no EC2 request without credentials";
}

TEST_F(CredentialsTest, DeepJsonFromCredentialProcessIsRefused) {
  auto script = home_ / "deep.sh";
  // Prints 100000 opening brackets and as many closing ones. They balance, so the depth is what
  // makes this output unusable: a parser that calls itself for each level could run out of stack
  // and end the program.
  std::ofstream(script) << "#!/bin/sh\nhead -c 100000 /dev/zero | tr '\\0' '['\nhead -c 100000 /dev/zero | tr '\\0' ']'\n";
  fs::permissions(script, fs::perms::owner_all);
  write("config", "[profile deep]\ncredential_process = " + script.string() + "\n");
  EXPECT_NE(failure("deep").find("printed no usable credentials: its output is not JSON."), std::string::npos);
}

TEST_F(CredentialsTest, WebIdentityIsUnsigned) {
  need_fake();
  // The newline at the end is there on purpose, as token files often have one; it has to be cut
  // off before the token is sent.
  std::ofstream(home_ / "token") << "eyJ.web.token\n";
  write("config", "[profile wi]\nrole_arn = arn:aws:iam::1:role/W\nweb_identity_token_file = " + (home_ / "token").string() + "\n");
  EXPECT_EQ(resolve("wi").access_key_id.rfind("ASIAFAKE", 0), 0u);
  Json reqs = fake_->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["operation"], "AssumeRoleWithWebIdentity");
  // The web identity token proves who is asking, so this STS operation takes no signature. The
  // terminal's keys are set in the environment and must not be used to sign it.
  EXPECT_FALSE(reqs[0]["headers"].contains("authorization"));
  std::string body = reqs[0]["body"];
  EXPECT_NE(body.find("WebIdentityToken=eyJ.web.token"), std::string::npos) << body;
  // In a form-encoded body a newline would appear as %0A.
  EXPECT_EQ(body.find("%0A"), std::string::npos) << "the token file's newline is not sent";
}

TEST_F(CredentialsTest, LegacySsoUsesTheCachedToken) {
  need_fake();
  write("config",
        "[profile sso]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
        "sso_account_id = 123456789012\nsso_role_name = Dev\n");
  // The older form has no session name, so its cache file is found by the start URL. With an
  // sso-session section the file is found by the session's name instead.
  std::string cache = sso_token_cache_path(home_.string(), "https://corp.awsapps.com/start");
  std::ofstream(cache) << Json{{"accessToken", "legacy-token"}, {"expiresAt", format_iso8601(clock_.wall_now() + std::chrono::hours(1))},
                               {"region", "eu-west-1"}, {"startUrl", "https://corp.awsapps.com/start"}}
                              .dump();
  // Tells the fake portal which token to accept, so the request succeeds with the cached one
  // alone.
  fake_->control("POST", "/sso", {{"validTokens", {"legacy-token"}}});
  Credentials c = resolve("sso");
  EXPECT_EQ(c.source, "sso");
  Json reqs = fake_->requests();
  // One request means that the cached token went straight to the portal, with no attempt to
  // refresh it first.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["path"], "/federation/credentials");
  EXPECT_EQ(reqs[0]["headers"]["x-amz-sso_bearer_token"], "legacy-token");

  // Expired, and the legacy form cannot refresh: the user must sign in again.
  clock_.advance(std::chrono::hours(2));
  // The file gave the token one hour and the clock has moved two. The file has no refresh token or
  // client registration, so there is nothing to renew it with.
  std::string text = failure("sso");
  EXPECT_NE(text.find("expired"), std::string::npos);
}

TEST_F(CredentialsTest, SsoSessionRefreshesAnExpiredTokenAndWritesItBack) {
  need_fake();
  write("config",
        "[profile dev]\nsso_session = corp\nsso_account_id = 123456789012\nsso_role_name = Dev\nregion = eu-west-1\n"
        "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n"
        "sso_registration_scopes = sso:account:access\n");
  std::string cache = sso_token_cache_path(home_.string(), "corp");
  auto now = clock_.wall_now();
  // The access token ran out a minute ago, but what a refresh needs is there: the client id and
  // secret, a registration valid for 48 more hours, and a refresh token.
  std::ofstream(cache) << Json{{"startUrl", "https://corp.awsapps.com/start"}, {"region", "eu-west-1"},
                               {"accessToken", "old-token"}, {"expiresAt", format_iso8601(now - std::chrono::minutes(1))},
                               {"clientId", "cid"}, {"clientSecret", "csecret"},
                               {"registrationExpiresAt", format_iso8601(now + std::chrono::hours(48))},
                               {"refreshToken", "refresh-0"}}
                              .dump();
  Credentials c = resolve("dev");
  EXPECT_EQ(c.source, "sso");
  Json reqs = fake_->requests();
  // The order matters: the token is renewed at OIDC first, and the portal is then asked with the
  // new one.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["path"], "/token");
  EXPECT_EQ(reqs[1]["headers"]["x-amz-sso_bearer_token"].get<std::string>().rfind("oidc-token-", 0), 0u);

  auto stored = read_sso_token(cache);
  ASSERT_TRUE(stored);
  // What was written back must be the token that was just used; otherwise the next start would
  // begin with a stale one.
  EXPECT_EQ(stored->access_token, reqs[1]["headers"]["x-amz-sso_bearer_token"].get<std::string>());
  // The refresh brought a new refresh token as well. Keeping refresh-0 in the file would leave the
  // next refresh with one that has been replaced.
  EXPECT_NE(stored->refresh_token, "refresh-0");
  EXPECT_GT(stored->expires_at, now + std::chrono::hours(7));
  EXPECT_EQ(stored->raw["startUrl"], "https://corp.awsapps.com/start");  // fields we do not use survive
  struct stat st {};
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  // The test created this file with the default mode of an ofstream, so the owner-only mode has to
  // come from the write back. The file holds tokens and must not be readable by other users.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialsTest, SsoSessionWithRevokedRefreshTokenAsksToSignIn) {
  need_fake();
  write("config",
        "[profile dev]\nsso_session = corp\nsso_account_id = 1\nsso_role_name = Dev\n"
        "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n");
  // The refresh token named revoked makes the fake's OIDC answer InvalidGrantException, so the
  // refresh is tried and fails, unlike in the legacy form, where none is possible.
  std::ofstream(sso_token_cache_path(home_.string(), "corp"))
      << Json{{"accessToken", "old"}, {"expiresAt", format_iso8601(clock_.wall_now() - std::chrono::minutes(1))},
              {"clientId", "cid"}, {"clientSecret", "s"}, {"refreshToken", "revoked"}}
             .dump();
  // Has to exist before the failure is provoked, or the log line would go elsewhere. The profile
  // files are still found under home_, because the chain takes HOME from the environment map.
  testing::TempHome logs;  // the application log goes to this home's state folder
  std::string text = failure("dev");
  EXPECT_NE(text.find("aws sso login"), std::string::npos);
  // The failed refresh is in the log, naming the profile and OIDC's answer.
  std::ifstream in(logs.log_file());
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The token had expired already: nothing cached is used, and the log says to sign in.
  EXPECT_NE(log.find("[aws] The expired SSO token of AWS profile 'dev' could not be refreshed (InvalidGrantException: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("sign in again with aws sso login."), std::string::npos) << log;
  EXPECT_EQ(log.find("used while it lasts"), std::string::npos) << log;
}

TEST_F(CredentialsTest, LoadersCheckNamesAndRegions) {
  // Three profiles for three outcomes: a usable region, none at all, and one in capitals that has
  // to be refused although a file supplies it.
  write("config", "[profile dev]\nregion = eu-west-1\n[profile noregion]\n[profile upper]\nregion = EU-WEST-1\n");
  ConfigLoader base = new_config_loader();
  base.env = env_;
  // The loaders return tasks of different types, so the parameter is generic. A task is moved
  // because it is run once, and "ok" stands for no refusal.
  auto sentence = [&](auto task) -> std::string {
    try {
      run_task(std::move(task));
    } catch (const UserError& e) {
      return e.what();
    }
    return "ok";
  };
  // The blanks around both values are cut off, and the region given by the caller outranks the
  // eu-west-1 of the profile.
  EXPECT_EQ(run_task(load_sdk_config("  dev ", " us-west-2 ", base)).region, "us-west-2");
  EXPECT_EQ(run_task(load_sdk_config("dev", "", base)).region, "eu-west-1");
  EXPECT_EQ(sentence(load_sdk_config("", "", base)), "Select an AWS profile first.");
  // Unicode white space trims like ASCII blanks: U+3000 alone is blank, and names around it are found.
  EXPECT_EQ(sentence(load_sdk_config("\xe3\x80\x80", "", base)), "Select an AWS profile first.");
  EXPECT_EQ(sentence(load_profile_sdk_config("\xe3\x80\x80", "", base)), "Select an AWS profile first.");
  // The literals are split after the hex escapes because d and e are hex digits: written in one
  // piece, the start of dev would be read as part of the escape.
  EXPECT_EQ(run_task(load_sdk_config("\xe3\x80\x80" "dev\xc2\xa0", "\xe2\x80\x83" "us-west-2\xe3\x80\x80", base)).region, "us-west-2");
  // This loader checks the form of the name before it looks in the files. The profile loader below
  // gets the same 200 letters and answers that the profile was not found.
  EXPECT_EQ(sentence(load_sdk_config(std::string(200, 'p'), "", base)), "The AWS profile name is not valid.");
  EXPECT_EQ(sentence(load_sdk_config("dev", "US", base)), "Choose a valid AWS region.");
  EXPECT_EQ(sentence(load_sdk_config("noregion", "", base)), "This AWS profile has no default region. Choose a region first.");
  // A region from a file passes the same check as one typed by the user.
  EXPECT_EQ(sentence(load_sdk_config("upper", "", base)), "Choose a valid AWS region.");
  EXPECT_EQ(sentence(load_profile_sdk_config("upper", "", base)), "Choose a valid AWS region.");
  // The two loaders word this refusal differently, so the sentences cannot be merged without
  // changing what users see.
  EXPECT_EQ(sentence(load_profile_sdk_config("noregion", "", base)), "AWS profile has no default region. Choose a region first.");
  // A profile in neither file is named before its region is looked for.
  EXPECT_EQ(sentence(load_profile_sdk_config(std::string(200, 'p'), "", base)),
            "AWS profile '" + std::string(200, 'p') + "' was not found in " + (home_ / ".aws/config").string() + " or " +
                (home_ / ".aws/credentials").string() + ". Check the profile name.");
  // The region variables choose the region of a profile without one, in every family.
  for (const char* variable : {"AWS_DEFAULT_REGION", "AWS_REGION"}) {
    SCOPED_TRACE(variable);
    // The first variable stays set during the second pass, so that pass also shows that AWS_REGION
    // outranks AWS_DEFAULT_REGION: the answer has to turn from ca-central-1 to ap-south-1.
    env_->set(variable, std::string(variable) == "AWS_REGION" ? "ap-south-1" : "ca-central-1");
    const std::string expected = std::string(variable) == "AWS_REGION" ? "ap-south-1" : "ca-central-1";
    EXPECT_EQ(run_task(load_sdk_config("noregion", "", base)).region, expected);
    EXPECT_EQ(run_task(load_profile_sdk_config("noregion", "", base)).region, expected);
    EXPECT_EQ(run_task(ecs_client("noregion", "", base)).second, expected);
    EXPECT_EQ(run_task(sfn_client("noregion", "", base)).second, expected);
    EXPECT_EQ(run_task(sqs_client("noregion", "", base)).second, expected);
    EXPECT_EQ(run_task(sqs_client("noregion", "eu-west-2", base)).second, "eu-west-2");  // the command's own first
  }
  env_->unset("AWS_DEFAULT_REGION");
  // The same region with a blank in front is refused by the SQS client and trimmed by the ECS
  // client on the next line. The two rules differ, so a shared helper would change one of them.
  EXPECT_EQ(sentence(sqs_client("dev", " us-east-1", base)), "Choose a valid AWS region.");
  EXPECT_EQ(run_task(ecs_client("dev", " us-east-1", base)).second, "us-east-1");
  // The first try counts as an attempt, so 1 means that a failed SQS request is not sent again.
  EXPECT_EQ(run_task(sqs_client("dev", "", base)).first.config().retry.max_attempts, 1);

  AwsProfileClientState state;
  // With both region variables gone, the profile has no region from any source, which is needed to
  // see the default below.
  env_->unset("AWS_REGION");
  ProfileClients first = run_task(profile_clients(state, "noregion", base));
  // Where load_sdk_config refuses a profile without a region, these clients fall back to
  // us-east-1.
  EXPECT_EQ(first.region, "us-east-1");
  ProfileClients again = run_task(profile_clients(state, "noregion", base));
  // The second call has to give back the client kept in state rather than build another.
  EXPECT_EQ(first.s3, again.s3);
}

TEST_F(CredentialsTest, ChangedFilesAreReadAgain) {
  write("credentials", "[dev]\naws_access_key_id = AKIAONE\naws_secret_access_key = s\n");
  // One provider is used for both reads, so the new key can be seen only if it notices that the
  // file changed.
  auto provider = profile_credentials("dev", context());
  EXPECT_EQ(run_task(provider->credentials()).access_key_id, "AKIAONE");
  // The new key id is two characters longer, so the file differs in size as well as in text, even
  // if both writes get the same timestamp.
  write("credentials", "[dev]\naws_access_key_id = AKIATWO22\naws_secret_access_key = s\n");
  EXPECT_EQ(run_task(provider->credentials()).access_key_id, "AKIATWO22");
}

}  // namespace
}  // namespace calderix::aws
