// Each way a profile's credentials can fail to load, and the sentence it reads as: the real
// cause (the files searched, the credential_process's exit status and first error line), and
// "aws sso login" only where signing in mends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aws/credential_texts.hpp"
#include "aws/credentials/profile_credentials.hpp"
#include "aws/credentials/sso_token.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "core/json/json.hpp"
#include "core/text/time_text.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary home and an environment that points at it. Tests write AWS files,
// scripts or a cached token there, then call failure(), which runs the real profile loading and
// hands back the error it threw, so the cause and wording can be checked.
class CredentialFailures : public ::testing::Test {
 protected:
  // AWS_ACCESS_KEY_ID, AWS_CONFIG_FILE and AWS_SHARED_CREDENTIALS_FILE are left out on purpose of
  // the cases: the "is not set" sentence and the default paths under HOME depend on their absence.
  // Adding one here would change what the first cases mean.
  void SetUp() override {
    env_ = std::make_shared<MapEnvironment>();
    env_->set("HOME", home_.string());
    env_->set("PATH", "/usr/local/bin:/usr/bin:/bin");
  }
  // Creates .aws on each call because the table test deletes it between cases, and an ofstream
  // does not create missing directories. A second write to the same name replaces the text.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(home_ / ".aws");
    std::ofstream(home_ / ".aws" / name) << text;
  }
  std::string aws_dir() const { return (home_ / ".aws").string(); }
  // The failure loading the profile's credentials; fails the test when they load.
  AwsError failure(const std::string& profile) {
    ChainContext c;
    c.env = env_;
    try {
      testing::run_task(profile_credentials(profile, c)->credentials());
    } catch (const AwsError& e) {
      return e;
    }
    // FAIL() returns void and cannot be used in a function that returns a value, so the failure is
    // recorded and a placeholder is returned. Its kind is Response, so a caller that expects
    // Credentials fails as well.
    ADD_FAILURE() << "credentials loaded for " << profile;
    return AwsError(AwsErrorKind::Response, "none");
  }
  void script(const std::string& name, const std::string& body) {
    std::ofstream(home_ / name) << "#!/bin/sh\n" << body;
    // A new file has no execute permission, and a credential_process has to be run. This call
    // replaces the mode with read, write and execute for the owner alone.
    fs::permissions(home_ / name, fs::perms::owner_all);
  }
  // The key must be the one the loader looks up: for a profile with sso_session that is the
  // session name, here "corp". The path comes from sso_token_cache_path, so the test does not
  // repeat how the file name is formed.
  void sso_cache(const std::string& key, std::chrono::system_clock::time_point expires) {
    fs::create_directories(home_ / ".aws/sso/cache");
    std::ofstream(sso_token_cache_path(home_.string(), key))
        << Json{{"accessToken", "cached"}, {"expiresAt", format_iso8601(expires)}}.dump();
  }

  testing::TempDir temp_{"calderix-credfail-"};
  // Bound to temp_, so it must stay declared after it: members are initialised in declaration
  // order, and the reverse order would call path() on an object not yet constructed.
  const fs::path& home_ = temp_.path();
  std::shared_ptr<MapEnvironment> env_;
};

// Covers both ways of configuring SSO: 'expired' refers to a shared sso-session section, while
// 'unsigned' carries its start URL and region itself. The session name "corp" has to match the key
// given to sso_cache.
constexpr const char* kSsoProfiles =
    "[profile expired]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Dev\n"
    "[profile unsigned]\nsso_start_url = https://never.awsapps.com/start\nsso_region = eu-west-1\n"
    "sso_account_id = 111122223333\nsso_role_name = Dev\n"
    "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n";

TEST_F(CredentialFailures, EachCauseReadsAsItself) {
  // Built first because the expected sentences quote these full paths, which differ on each run
  // with the temporary directory.
  const std::string config = aws_dir() + "/config", credentials = aws_dir() + "/credentials";
  struct Case {
    const char* name;
    // Deferred, since the whole table is built before the first case runs. Writing the files while
    // building it would leave each config overwritten by the next.
    std::function<void()> arrange;
    std::string profile;
    CredentialCause cause;
    std::string sentence;  // as the general mapper (EC2 and most features) words it
  };
  const std::vector<Case> cases = {
      {"no AWS files at all, the default profile", [] {}, "default", CredentialCause::NoCredentials,
       "No AWS credentials are configured: neither " + config + " nor " + credentials +
           " exists, and AWS_ACCESS_KEY_ID is not set. Run `aws configure`, then try again."},
      {"no AWS files at all, a named profile", [] {}, "work", CredentialCause::ProfileNotFound,
       "AWS profile 'work' was not found: neither " + config + " nor " + credentials +
           " exists. Check AWS_CONFIG_FILE and AWS_SHARED_CREDENTIALS_FILE, or run `aws configure --profile work`."},
      {"a profile neither file names", [&] { write("config", "[profile other]\nregion = eu-west-1\n"); }, "ghost",
       CredentialCause::ProfileNotFound,
       "AWS profile 'ghost' was not found in " + config + " or " + credentials + ". Check the profile name."},
      {"a profile without any source of keys", [&] { write("config", "[profile bare]\nregion = eu-west-1\n"); }, "bare",
       CredentialCause::NoCredentials,
       "AWS profile 'bare' has no credentials: give it access keys, a role, SSO settings or a credential_process."},
      {"a failing credential_process",
       [&] {
         // The first line on stderr is blank, the second has the reason and the third is extra.
         // The sentence must skip the blank one, quote "vault: token service down" and drop the
         // rest, with the 3 taken from the exit status.
         script("creds.sh", "echo '  ' >&2\necho 'vault: token service down' >&2\necho 'second line' >&2\nexit 3\n");
         write("config", "[profile proc]\ncredential_process = " + (home_ / "creds.sh").string() + " --account 1\n");
       },
       "proc", CredentialCause::ProcessFailed,
       "The credential_process of AWS profile 'proc' failed with exit status 3: vault: token service down."},
      {"a credential_process that is not there",
       [&] { write("config", "[profile gone]\ncredential_process = /nonexistent/get-creds\n"); }, "gone",
       CredentialCause::ProcessFailed,
       "The credential_process of AWS profile 'gone' could not be started: /nonexistent/get-creds was not found or "
       "cannot be run."},
      {"a credential_process printing no JSON",
       [&] { write("config", "[profile junk]\ncredential_process = /bin/echo not json\n"); }, "junk",
       CredentialCause::ProcessFailed,
       "The credential_process of AWS profile 'junk' printed no usable credentials: its output is not JSON."},
      {"an expired SSO token", [&] {
         write("config", kSsoProfiles);
         // An hour in the past makes the token expired on any run, without a fixed date. The case
         // after this one writes the same config but no cache file, which gives the "not signed
         // in" sentence instead.
         sso_cache("corp", std::chrono::system_clock::now() - std::chrono::hours(1));
       },
       "expired", CredentialCause::SignInNeeded,
       "The SSO token of AWS profile 'expired' has expired. Run `aws sso login --profile expired`, then try again."},
      {"no cached SSO token", [&] { write("config", kSsoProfiles); }, "unsigned", CredentialCause::SignInNeeded,
       "AWS profile 'unsigned' is not signed in: it has no cached SSO token. Run `aws sso login --profile unsigned`, "
       "then try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, including a cached token. The two cases with an empty
    // arrange need .aws to be absent. Scripts sit directly in the home and are not removed here.
    fs::remove_all(home_ / ".aws");
    c.arrange();
    const AwsError e = failure(c.profile);
    EXPECT_EQ(e.kind(), AwsErrorKind::Credentials);
    EXPECT_EQ(e.credential_cause(), c.cause);
    EXPECT_EQ(aws_error_text("list EC2 instances", "ec2:DescribeInstances", e), c.sentence);
    // Derived from the cause, so one flag drives the failure class, the sign-in check and the hint
    // in the sentence. A new case with SignInNeeded must therefore mention `aws sso login`, and
    // one with another cause must not.
    const bool sign_in = c.cause == CredentialCause::SignInNeeded;
    EXPECT_EQ(classify_failure(e), sign_in ? FailureClass::SignedOut : FailureClass::NoCredentials);
    EXPECT_EQ(is_sign_in_error(e), sign_in);
    EXPECT_EQ(c.sentence.find("aws sso login") != std::string::npos, sign_in) << c.sentence;
    // The features that name the profile themselves read the same sentence, and so does a
    // feature given another profile: the sign-in names the profile whose token failed.
    EXPECT_EQ(profile_aws_error_text(c.profile, "list Lambda functions", e), c.sentence);
    // The name passed in must not leak into the text: for the 'expired' case the result still says
    // `--profile expired`, not someone-else.
    EXPECT_EQ(profile_aws_error_text("someone-else", "list Lambda functions", e), c.sentence);
    if (sign_in) {
      EXPECT_EQ(e.profile(), c.profile);
      EXPECT_EQ(e.message(), c.sentence);
    }
  }
}

TEST_F(CredentialFailures, ACredentialProcessEndedByASignalSaysSo) {
  // $$ is the shell's own process id, and KILL cannot be caught, so the script ends with no exit
  // status to report. The echo comes first so that there is a line on stderr to quote.
  script("killed.sh", "echo 'about to die' >&2\nkill -KILL $$\n");
  write("config", "[profile killed]\ncredential_process = " + (home_ / "killed.sh").string() + "\n");
  const AwsError e = failure("killed");
  EXPECT_EQ(e.credential_cause(), CredentialCause::ProcessFailed);
  EXPECT_EQ(e.message(), "The credential_process of AWS profile 'killed' was ended by a signal: about to die.");
}

// The one sign-in sentence in its three forms (and the unnamed one of a request without a
// profile), each read back to the profile it names and what it says of the token.
TEST(SignInSentence, EachFormAndItsProfileReadBack) {
  struct Case {
    std::string profile;
    SsoTokenState token;
    std::string sentence;
  };
  // The names hold a space and a quote on purpose. In "profile 'a' b' is", a reader that stopped
  // at the first closing quote would return "a" instead of "a' b".
  const std::vector<Case> cases = {
      {"dev team", SsoTokenState::Missing,
       "AWS profile 'dev team' is not signed in: it has no cached SSO token. Run `aws sso login --profile dev team`, "
       "then try again."},
      {"ops", SsoTokenState::Expired,
       "The SSO token of AWS profile 'ops' has expired. Run `aws sso login --profile ops`, then try again."},
      {"a' b", SsoTokenState::Unknown,
       "AWS profile 'a' b' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws "
       "sso login --profile a' b`, then try again."},
      {"", SsoTokenState::Expired, kNotAuthenticatedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(sign_in_text(c.profile, c.token), c.sentence);
    auto need = read_sign_in_text(c.sentence);
    // Stops the test here when the sentence is not recognised, because the next lines dereference
    // the result.
    ASSERT_TRUE(need);
    EXPECT_EQ(need->profile, c.profile);
    // The unnamed sentence says nothing of the token's state, so the Expired put into that case
    // comes back as Unknown.
    EXPECT_EQ(need->token, c.profile.empty() ? SsoTokenState::Unknown : c.token);
  }
  // Two different names, a sentence cut short, the old wordings and other causes are no sign-in.
  for (std::string_view other :
       {"The SSO token of AWS profile 'a' has expired. Run `aws sso login --profile b`, then try again.",
        "The SSO token of AWS profile '' has expired. Run `aws sso login --profile `, then try again.",
        "The SSO token of AWS profile 'a' has expired. Run `aws sso login --profile a`",
        "AWS profile 'ops' is not authenticated. Run `aws sso login --profile ops` and try again.",
        "AWS profile is not authenticated. Sign in to the profile and try again.",
        "AWS profile 'dev' was not found in /h/.aws/config or /h/.aws/credentials. Check the profile name.",
        "This AWS profile is not authenticated.", ""}) {
    // The first text names 'a' but tells the user to sign in to b, so matching the opening words
    // is not enough. The two names have to agree and the ending has to be there.
    EXPECT_FALSE(read_sign_in_text(other)) << other;
  }
  // AWS refusing a request's credentials: SSO (and an origin not told) keep the sign-in form;
  // every other source names its own step, which is no sign-in.
  for (const CredentialOrigin& origin : {CredentialOrigin{}, CredentialOrigin{CredentialSource::Sso, "ops", true}}) {
    EXPECT_EQ(refused_credentials_text("ops", origin), sign_in_text("ops", SsoTokenState::Unknown));
  }
  // A role over an SSO profile: the sign-in is that profile's.
  EXPECT_EQ(refused_credentials_text("ops", CredentialOrigin{CredentialSource::Sso, "corp", true}),
            sign_in_text("corp", SsoTokenState::Unknown));
  // Each origin holds a source, a profile name and a flag. For access keys and the environment the
  // flag selects the wording for temporary keys with a session token. A name other than "ops",
  // such as "base", makes the sentence speak of the source profile, and the advice then points at
  // that one.
  const struct {
    CredentialOrigin origin;
    std::string sentence;
  } refused[] = {
      {{CredentialSource::AccessKeys, "ops", false},
       "AWS profile 'ops' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them "
       "with `aws configure --profile ops`, then try again."},
      {{CredentialSource::AccessKeys, "ops", true},
       "AWS profile 'ops' is not authenticated: AWS did not accept its temporary access keys (their session token "
       "expired or is not valid). Renew them (aws_access_key_id, aws_secret_access_key and aws_session_token of "
       "profile 'ops'), then try again."},
      {{CredentialSource::AccessKeys, "base", false},
       "AWS profile 'ops' is not authenticated: AWS did not accept the access keys of its source profile 'base' "
       "(expired or not valid). Update them with `aws configure --profile base`, then try again."},
      {{CredentialSource::Environment, "", false},
       "AWS profile 'ops' is not authenticated: AWS did not accept the access keys in the environment (expired or not "
       "valid). Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY to valid keys, then start Calderix again."},
      {{CredentialSource::Environment, "", true},
       "AWS profile 'ops' is not authenticated: AWS did not accept the temporary access keys in the environment (their "
       "session token expired or is not valid). Renew AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN, "
       "then start Calderix again."},
      {{CredentialSource::Process, "ops", true},
       "AWS profile 'ops' is not authenticated: AWS did not accept the credentials its credential_process returned "
       "(expired or not valid). Make it return valid keys, then try again."},
      {{CredentialSource::Process, "base", false},
       "AWS profile 'ops' is not authenticated: AWS did not accept the credentials the credential_process of its "
       "source profile 'base' returned (expired or not valid). Make it return valid keys, then try again."},
      {{CredentialSource::Other, "ops", true},
       "AWS profile 'ops' is not authenticated: AWS did not accept its credentials (expired or not valid)."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.sentence);
    EXPECT_EQ(refused_credentials_text("ops", r.origin), r.sentence);
    // These share their opening with the sign-in form. The last one is that form word for word up
    // to "(expired or not valid).", without the command after it, so the reader must require the
    // command.
    EXPECT_FALSE(read_sign_in_text(r.sentence));
  }
}

}  // namespace
}  // namespace calderix::aws
