// The permission check against the fake AWS endpoint's STS and IAM (tests/fakes/aws/services):
// caller kinds, the simulation request, classification, reuse and the time limits.
#include <gtest/gtest.h>

#include <fstream>

#include "aws/iam_actions.hpp"
#include "aws/permission_check.hpp"
#include "aws_test_support.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "support/temp_home.hpp"

namespace permission_check_itest {

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::FakeAws;
using calderix::testing::run_task;
using calderix::testing::TempDir;

namespace {

// One endpoint serves the whole suite, from SetUpTestSuite to TearDownTestSuite. Its recorded
// requests outlive a test, so they must be cleared by reset before they are counted.
FakeAws* fake = nullptr;
constexpr std::int64_t kStart = 1'750'000'000'000;  // 2025-06-15T15:06:40Z

// Profile name and access key id. The endpoint tells callers apart by key id, so role and role2,
// which share a key, are one principal.
const char* kProfiles[][2] = {
    {"user", "AKIDSTSUSER"},         {"role", "AKIDSTSROLE"},      {"nosim", "AKIDSTSNOSIM"},
    {"china", "AKIDSTSCN"},          {"root", "AKIDSTSROOT"},      {"iamrole", "AKIDSTSIAMROLE"},
    {"federated", "AKIDSTSFEDERATED"}, {"noname", "AKIDSTSNONAME"}, {"notarn", "AKIDSTSNOTARN"},
    {"noaccount", "AKIDSTSNOACCOUNT"}, {"role2", "AKIDSTSROLE"},   {"unknownkey", "AKIDNOBODYKNOWS"},
};

// Each test gets a new fixture object, and with it its own directory, a clock at kStart and a
// cache with no reports; only the endpoint is shared.
class PermissionCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }

  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test goes on without an
    // endpoint.
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    fake->reset();
    // Both streams are flushed when they are destroyed at the end of SetUp, so a check started
    // inside SetUp could read half-written files.
    std::ofstream config(dir / "config");
    std::ofstream credentials(dir / "credentials");
    for (auto [name, key] : kProfiles) {
      config << "[profile " << name << "]\nregion = " << (std::string(name) == "china" ? "cn-northwest-1" : "eu-west-1")
             << "\n";
      credentials << "[" << name << "]\naws_access_key_id = " << key << "\naws_secret_access_key = fake-secret-key\n";
    }
    // Has a key but no region, to reach the fallback of us-east-1.
    config << "[profile noregion]\n";
    credentials << "[noregion]\naws_access_key_id = AKIDSTSROLE\naws_secret_access_key = fake-secret-key\n";
    endpoint(fake->url());
  }

  // Can be called again within a test to move to another address. It replaces the environment, the
  // client and the clock skew together, so nothing learned from the earlier address is carried
  // over. HOME and both file paths point into the test's directory, which keeps the profiles of
  // the machine out.
  void endpoint(const std::string& url) {
    auto env = std::make_shared<MapEnvironment>();
    env->set("HOME", dir.path().string());
    env->set("AWS_CONFIG_FILE", (dir / "config").string());
    env->set("AWS_SHARED_CREDENTIALS_FILE", (dir / "credentials").string());
    env->set("AWS_ENDPOINT_URL", url);
    options.base.env = env;
    options.base.http = std::make_shared<HttpClient>(&test::transfer_pool());
    options.base.timers.sleep = sleeps.fn();
    options.base.timers.jitter = [] { return 0.5; };
    options.base.skew = std::make_shared<ClockSkew>();
  }

  // An empty region means the profile's own. force runs the simulation even when a report could be
  // reused.
  PermissionReport check(const std::string& profile, const std::string& region = "", bool force = false) {
    return run_task(check_permissions(cache, profile, region, force, options));
  }

  // Copies the matching requests in the order they were recorded since the last reset, so the
  // first one is the first page.
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (auto& r : fake->requests())
      if (r["operation"] == operation) out.push_back(r);
    return out;
  }

  TempDir dir;
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(kStart))};
  // Holds a pointer to clock and a path inside dir, so both are declared before it and destroyed
  // after it.
  PermissionsCache cache{{.file = dir / "permissions-cache.json", .clock = &clock}};
  test::RecordedSleeps sleeps;
  PermissionCheckOptions options;
};

TEST(CallerArn, EachKindGivesItsPrincipalOrSentence) {
  using K = CallerPrincipal::Kind;
  // For a Principal, text is the ARN to simulate; for Unusable it is the sentence to show. An
  // assumed role turns from sts into iam, loses its session name and keeps its partition:
  // arn:aws-cn:sts::A:assumed-role/Ops gives arn:aws-cn:iam::A:role/Ops. A user keeps its whole
  // path. arn:aws:sts::1 has five fields where an ARN has six, and both arn and sts are matched
  // with their case.
  struct Case {
    std::string arn;
    K kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"arn:aws:sts::A:assumed-role/Admin/alice", K::Principal, "arn:aws:iam::A:role/Admin"},
      {"arn:aws-cn:sts::A:assumed-role/Ops", K::Principal, "arn:aws-cn:iam::A:role/Ops"},
      {"arn:aws:sts::A:assumed-role//x", K::Unusable, "The assumed role has no name."},
      {"arn:aws:iam::A:user/team/bob", K::Principal, "arn:aws:iam::A:user/team/bob"},
      {"arn:aws:iam::A:root", K::AccountRoot, "arn:aws:iam::A:root"},
      {"arn:aws:iam::A:role/x", K::Unusable, "This kind of identity cannot be checked."},
      {"arn:aws:iam::A:root/x", K::Unusable, "This kind of identity cannot be checked."},
      {"arn:aws:sts::A:federated-user/bob", K::Unusable, "Federated users cannot be checked."},
      {"arn:aws:s3:::bucket/key", K::Unusable, "This kind of identity cannot be checked."},
      {"arn:aws:STS::A:assumed-role/Admin/x", K::Unusable, "This kind of identity cannot be checked."},
      {"arn:aws:sts::1", K::Unusable, "The caller identity is not an ARN."},
      {"ARN:aws:iam::A:root", K::Unusable, "The caller identity is not an ARN."},
      {"", K::Unusable, "The caller identity is not an ARN."},
  };
  for (const auto& c : cases) {
    auto got = principal_from_caller_arn(c.arn);
    EXPECT_EQ(got.kind, c.kind) << c.arn;
    EXPECT_EQ(got.text, c.text) << c.arn;
  }
}

TEST(IamHomeRegion, ThePartitionsHomeRegion) {
  // A prefix counts only with its dash: us-gov- and cn- select their own home, while a bare cn or
  // us-gov falls back to us-east-1 like an empty region.
  for (auto [region, home] : std::initializer_list<std::pair<const char*, const char*>>{
           {"us-gov-east-1", "us-gov-west-1"}, {"cn-northwest-1", "cn-north-1"}, {"eu-west-1", "us-east-1"},
           {"cn", "us-east-1"}, {"", "us-east-1"}, {"us-gov", "us-east-1"}}) {
    EXPECT_EQ(iam_home_region(region), home) << region;
  }
}

TEST(Classification, FirstRuleThatAppliesWins) {
  // missing stands for context values the simulator lacked, org for a block by an organization
  // policy. An explicit deny wins over both flags and so does allowed; then org is asked before
  // missing. What is left depends on the action: ListAllMyBuckets is simply denied, kms:Decrypt
  // may be allowed by a resource policy, and GetObject may work on some resources. An unrecognised
  // decision such as somethingNew is treated like an implicit deny.
  struct Case {
    std::string action, decision;
    bool missing, org;
    ActionState state;
    std::optional<std::string> reason;
  };
  const std::vector<Case> cases = {
      {"s3:GetObject", "explicitDeny", true, true, ActionState::Denied, "An IAM policy denies this action."},
      {"s3:GetObject", "allowed", true, true, ActionState::Allowed, std::nullopt},
      {"s3:GetObject", "implicitDeny", true, true, ActionState::Denied, "An organization policy (SCP) blocks this action."},
      {"s3:ListAllMyBuckets", "implicitDeny", true, false, ActionState::Unknown,
       "The answer depends on request details the check cannot know."},
      {"s3:ListAllMyBuckets", "implicitDeny", false, false, ActionState::Denied,
       "Your role does not allow s3:ListAllMyBuckets."},
      {"ec2:DescribeVpcs", "somethingNew", false, false, ActionState::Denied, "Your role does not allow ec2:DescribeVpcs."},
      {"kms:Decrypt", "implicitDeny", false, false, ActionState::Unknown,
       "A resource policy may allow this; the check cannot read it."},
      {"kafka-cluster:ReadData", "implicitDeny", false, false, ActionState::Unknown,
       "A resource policy may allow this; the check cannot read it."},
      {"s3:GetObject", "implicitDeny", false, false, ActionState::Limited,
       "Not allowed on every resource; it may work on some."},
  };
  for (const auto& c : cases) {
    auto got = classify_simulation_result(c.action, c.decision, c.missing, c.org);
    EXPECT_EQ(got.state, c.state) << c.action << " " << c.decision;
    EXPECT_EQ(got.reason, c.reason) << c.action << " " << c.decision;
  }
}

TEST(ProfileName, LengthAndCharacters) {
  // 128 characters is the longest name accepted. Spaces, the pipe and non-ASCII letters are
  // refused, as is an empty name.
  EXPECT_TRUE(is_valid_check_profile_name(std::string(128, 'a')));
  EXPECT_FALSE(is_valid_check_profile_name(std::string(129, 'a')));
  EXPECT_TRUE(is_valid_check_profile_name("a-_.@+=,/:Z9"));
  for (auto bad : {"", "a b", "a|b", "dévé", " a"}) EXPECT_FALSE(is_valid_check_profile_name(bad)) << bad;
}

TEST_F(PermissionCheck, SimulatesTheUsersActionsInOnePagedRequest) {
  auto r = check("user");
  EXPECT_EQ(r.source, "simulator");
  EXPECT_EQ(r.account, "111122223333");
  EXPECT_EQ(r.principal, "arn:aws:iam::111122223333:user/team/bob");
  EXPECT_EQ(r.region, "eu-west-1");
  EXPECT_EQ(r.checked_at, static_cast<std::uint64_t>(kStart));
  // Every probed action gets a result: the simulator answers 136, and states:RedriveExecution is
  // filled in as Unknown.
  EXPECT_EQ(r.actions.size(), 137u);
  struct Want {
    std::string action;
    ActionState state;
    std::optional<std::string> reason;
  };
  for (const auto& w : std::vector<Want>{
           {"s3:DeleteBucket", ActionState::Denied, "An IAM policy denies this action."},
           {"s3:ListAllMyBuckets", ActionState::Denied, "Your role does not allow s3:ListAllMyBuckets."},
           {"s3:GetObject", ActionState::Limited, "Not allowed on every resource; it may work on some."},
           {"kms:Decrypt", ActionState::Unknown, "A resource policy may allow this; the check cannot read it."},
           {"sqs:ReceiveMessage", ActionState::Denied, "An organization policy (SCP) blocks this action."},
           {"sqs:ListQueues", ActionState::Allowed, std::nullopt},
           {"ec2:StopInstances", ActionState::Unknown, "The answer depends on request details the check cannot know."},
           {"dynamodb:ListTables", ActionState::Unknown, "The answer depends on request details the check cannot know."},
           {"ec2:RebootInstances", ActionState::Denied, "An IAM policy denies this action."},
           {"logs:StopQuery", ActionState::Limited, "Not allowed on every resource; it may work on some."},
           {"states:RedriveExecution", ActionState::Unknown, "The simulator returned no answer for this action."},
           {"ec2:DescribeInstances", ActionState::Allowed, std::nullopt}}) {
    EXPECT_EQ(r.actions[w.action].state, w.state) << w.action;
    EXPECT_EQ(r.actions[w.action].reason, w.reason) << w.action;
  }
  EXPECT_TRUE(r.actions["elasticache:Connect"].write);
  EXPECT_TRUE(r.actions["states:RedriveExecution"].write);

  auto pages = sent("SimulatePrincipalPolicy");
  // 136 results make pages of 60, 60 and 16. The endpoint pages at 60 although MaxItems asks for
  // 1000, so the check has to follow Marker to the end.
  ASSERT_EQ(pages.size(), 3u);  // 136 answered results at 60 a page
  const Json& p = pages[0]["params"];
  EXPECT_EQ(p["PolicySourceArn"], "arn:aws:iam::111122223333:user/team/bob");
  EXPECT_EQ(p["MaxItems"], "1000");
  // Members are numbered from 1 and follow the order of probed_actions, and the first request
  // already names all 137.
  EXPECT_EQ(p["ActionNames.member.1"], probed_actions().front().name);
  EXPECT_EQ(p["ActionNames.member.137"], probed_actions().back().name);
  EXPECT_FALSE(p.contains("ActionNames.member.138"));
  EXPECT_FALSE(p.contains("Marker"));
  EXPECT_EQ(pages[1]["params"]["Marker"], "page-60");
  EXPECT_EQ(pages[2]["params"]["Marker"], "page-120");
  // Listed in the order of the numbered members. Both time values derive from kStart through the
  // fixture's clock: 1750000000000 ms is 1750000000 seconds.
  const std::vector<std::array<std::string, 3>> context = {{"aws:RequestedRegion", "eu-west-1", "string"},
                                                           {"aws:SecureTransport", "true", "boolean"},
                                                           {"aws:CurrentTime", "2025-06-15T15:06:40Z", "date"},
                                                           {"aws:EpochTime", "1750000000", "numeric"}};
  for (std::size_t i = 0; i < context.size(); ++i) {
    const std::string at = "ContextEntries.member." + std::to_string(i + 1) + ".";
    EXPECT_EQ(p[at + "ContextKeyName"], context[i][0]);
    EXPECT_EQ(p[at + "ContextKeyValues.member.1"], context[i][1]);
    EXPECT_EQ(p[at + "ContextKeyType"], context[i][2]);
  }
  EXPECT_FALSE(p.contains("ContextEntries.member.5.ContextKeyName"));
  // Without resource ARNs IAM simulates against every resource, so a missing allow may still mean
  // that the action works on some.
  EXPECT_FALSE(p.contains("ResourceArns.member.1"));
  EXPECT_FALSE(p.contains("CallerArn"));
}

TEST_F(PermissionCheck, RequestedRegionIsTheResolvedRegion) {
  struct Case {
    std::string profile, region, requested;
  };
  // An explicit region beats the profile's, an empty one takes the profile's, and a profile
  // without one falls back to us-east-1.
  for (const auto& c : std::vector<Case>{{"role", "us-gov-east-1", "us-gov-east-1"},
                                         {"china", "", "cn-northwest-1"},
                                         {"role", "", "eu-west-1"},
                                         {"noregion", "", "us-east-1"}}) {
    fake->reset();
    // Forced because role appears twice: a report kept from its first turn must not stand in for a
    // simulation.
    auto r = check(c.profile, c.region, true);
    EXPECT_EQ(r.region, c.requested) << c.profile;
    auto sims = sent("SimulatePrincipalPolicy");
    ASSERT_FALSE(sims.empty()) << c.profile;
    // The request is signed as the client signs IAM behind an endpoint override (us-east-1),
    // so the home region itself is checked by the table of IamHomeRegion.
    EXPECT_EQ(sims[0]["params"]["ContextEntries.member.1.ContextKeyValues.member.1"], c.requested);
  }
  EXPECT_EQ(check("china", "", true).principal, "arn:aws-cn:iam::111122223333:role/Ops");
}

TEST_F(PermissionCheck, CallersThatCannotBeSimulated) {
  // stored tells whether get_report finds the report afterwards. It does for the first four
  // identities but not for noaccount, although its reason reads the same as that of notarn.
  struct Case {
    std::string profile, reason;
    bool stored;
  };
  for (const auto& c : std::vector<Case>{{"iamrole", "This kind of identity cannot be checked.", true},
                                         {"federated", "Federated users cannot be checked.", true},
                                         {"noname", "The assumed role has no name.", true},
                                         {"notarn", "The caller identity is not an ARN.", true},
                                         {"noaccount", "The caller identity is not an ARN.", false}}) {
    fake->reset();
    auto r = check(c.profile);
    EXPECT_EQ(r.source, "unavailable") << c.profile;
    EXPECT_EQ(r.unavailable_reason, c.reason) << c.profile;
    EXPECT_FALSE(r.needs_sign_in);
    EXPECT_EQ(r.actions.size(), 137u);
    EXPECT_EQ(r.actions["s3:GetObject"].reason, c.reason);
    EXPECT_TRUE(sent("SimulatePrincipalPolicy").empty()) << c.profile;
    EXPECT_EQ(cache.get_report(c.profile, "").has_value(), c.stored) << c.profile;
  }
}

TEST_F(PermissionCheck, RootIsAllowedEverythingWithoutAnIamCall) {
  auto r = check("root");
  // The source reads simulator although no simulation was sent, so it must not be taken as proof
  // of an IAM call.
  EXPECT_EQ(r.source, "simulator");
  EXPECT_EQ(r.principal, "arn:aws:iam::111122223333:root");
  EXPECT_FALSE(r.unavailable_reason);
  for (const auto& [name, result] : r.actions) {
    EXPECT_EQ(result.state, ActionState::Allowed) << name;
    EXPECT_FALSE(result.reason);
  }
  EXPECT_TRUE(sent("SimulatePrincipalPolicy").empty());
  EXPECT_TRUE(cache.get_report("root", ""));
}

TEST_F(PermissionCheck, ReusesAReportForADayUnlessForced) {
  check("role");
  clock.advance(std::chrono::hours(23));
  fake->reset();
  auto reused = check("role");
  EXPECT_TRUE(sent("SimulatePrincipalPolicy").empty());
  // The caller identity is still asked for: reports are shared by principal, and the principal is
  // learned from STS.
  EXPECT_EQ(sent("GetCallerIdentity").size(), 1u);
  EXPECT_EQ(reused.checked_at, static_cast<std::uint64_t>(kStart));

  auto forced = check("role", "", true);
  EXPECT_FALSE(sent("SimulatePrincipalPolicy").empty());
  EXPECT_EQ(forced.checked_at, static_cast<std::uint64_t>(clock.now_ms()));

  // The forced report is now exactly 24 hours old, and that already counts as stale.
  clock.advance(std::chrono::hours(24));
  fake->reset();
  check("role");
  EXPECT_FALSE(sent("SimulatePrincipalPolicy").empty());
}

TEST_F(PermissionCheck, TwoProfilesOfOnePrincipalShareOneReport) {
  check("role");
  fake->reset();
  auto second = check("role2");
  EXPECT_TRUE(sent("SimulatePrincipalPolicy").empty());
  // The shared report is handed out under the name of the profile that asked.
  EXPECT_EQ(second.profile, "role2");
  EXPECT_EQ(second.principal, "arn:aws:iam::111122223333:role/Admin");
  ASSERT_TRUE(cache.get_report("role2", ""));
  EXPECT_EQ(load_permissions_cache(dir / "permissions-cache.json").entries.size(), 1u);
}

TEST_F(PermissionCheck, ARefusalIsShownUntilTheNextSimulation) {
  check("role");
  // Service and operation join into the action name ec2:StopInstances; the empty region matches
  // the one role was checked with.
  cache.record_denied_action({"ec2", "StopInstances", {"role", ""}});
  auto marked = cache.get_report("role", "");
  EXPECT_EQ(marked->actions["ec2:StopInstances"].state, ActionState::Denied);
  // A time of 0 makes the report older than the one-day limit, so the next unforced check
  // simulates again instead of reusing it.
  EXPECT_EQ(marked->checked_at, 0u);
  fake->reset();
  auto again = check("role");  // not reused: the refusal made it stale
  EXPECT_FALSE(sent("SimulatePrincipalPolicy").empty());
  EXPECT_EQ(again.actions["ec2:StopInstances"].state, ActionState::Allowed);
  EXPECT_FALSE(cache.get_report("role", "")->denied_at);
}

TEST_F(PermissionCheck, FailuresBecomeReportsWithTheirReason) {
  // sign_in stays false throughout: the profiles use access keys, and words such as sso or expired
  // in an error message must not decide it. Failures at STS and refused keys are not stored, so
  // the next check tries afresh; a simulator that refuses the principal or fails otherwise gives a
  // stored report.
  struct Case {
    std::string name, profile;
    Json fault;  // null: none
    std::string reason;
    bool sign_in, stored;
  };
  const std::vector<Case> cases = {
      // The profiles' credentials are access keys: signing in does not mend their refusal.
      {"expired token at STS", "role",
       {{"kind", "expiredToken"}, {"service", "sts"}},
       "AWS profile 'role' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile role`, then try again.",
       false, false},
      {"unknown key at STS", "unknownkey", nullptr,
       "AWS profile 'unknownkey' is not authenticated: AWS did not accept its access keys (expired or not valid). "
       "Update them with `aws configure --profile unknownkey`, then try again.",
       false, false},
      {"STS refuses", "role",
       {{"kind", "accessDenied"}, {"service", "sts"}}, "Could not reach AWS to check permissions.", false, false},
      {"a message naming sso is no sign-in", "role",
       {{"kind", "error"}, {"service", "sts"}, {"code", "ValidationError"},
        {"message", "function sso-sync: token expired"}}, "Could not reach AWS to check permissions.", false, false},
      {"simulator refuses the principal", "nosim", nullptr,
       "Your role cannot run the IAM policy simulator, so permissions are not checked.", false, true},
      {"simulator refuses the keys", "role",
       {{"kind", "expiredToken"}, {"service", "iam"}},
       "AWS profile 'role' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile role`, then try again.",
       false, false},
      {"simulator fails", "role",
       {{"kind", "error"}, {"service", "iam"}, {"code", "InvalidInput"}, {"message", "expired sso token"}},
       "The IAM policy simulator did not answer, so permissions are not checked.", false, true},
  };
  for (const auto& c : cases) {
    fake->reset();
    // Each case has a cache file of its own, removed after the turn: role appears in several
    // cases, and a report left by one would spoil the stored check of the next.
    PermissionsCache fresh_cache({.file = dir / (c.profile + "-cache.json"), .clock = &clock});
    if (!c.fault.is_null()) fake->fault(c.fault);
    auto r = run_task(check_permissions(fresh_cache, c.profile, "", true, options));
    EXPECT_EQ(r.source, "unavailable") << c.name;
    EXPECT_EQ(r.unavailable_reason, c.reason) << c.name;
    EXPECT_EQ(r.needs_sign_in, c.sign_in) << c.name;
    EXPECT_EQ(fresh_cache.get_report(c.profile, "").has_value(), c.stored) << c.name;
    std::filesystem::remove(dir / (c.profile + "-cache.json"));
  }
}

TEST_F(PermissionCheck, ANetworkFailureIsNoSignIn) {
  // Nothing is expected to listen on port 1, so STS cannot answer and the account stays empty. The
  // region is still known because it comes from the config file.
  endpoint("http://127.0.0.1:1");
  auto r = check("role");
  EXPECT_EQ(r.unavailable_reason, "Could not reach AWS to check permissions.");
  EXPECT_FALSE(r.needs_sign_in);
  EXPECT_EQ(r.account, "");
  EXPECT_EQ(r.region, "eu-west-1");
}

TEST_F(PermissionCheck, EachCallEndsWithinItsLimitCancellingTheAttempt) {
  using std::chrono::milliseconds;
  // The slow call's limit is 300 ms and the fake holds its answer for a minute; the call that
  // must answer has a minute too, however slow the machine.
  struct Case {
    std::string service, reason, account;
    milliseconds identity_limit, simulator_limit;
  };
  for (const auto& c : std::vector<Case>{
           {"sts", "Timed out reaching AWS to check permissions.", "", milliseconds(300), milliseconds(60000)},
           {"iam", "The IAM policy simulator timed out, so permissions are not checked.", "111122223333",
            milliseconds(60000), milliseconds(300)}}) {
    fake->reset();
    fake->fault({{"kind", "slow"}, {"service", c.service}, {"delayMs", 60000}});
    options.identity_limit = c.identity_limit;
    options.simulator_limit = c.simulator_limit;
    const auto start = std::chrono::steady_clock::now();
    auto r = check("role", "", true);
    // Measured on the real clock, as the fixture's does not move by itself. 30 seconds lies far
    // above the 300 ms limit and well below the minute the endpoint holds its answer, so passing
    // shows that the limit ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.service;
    EXPECT_EQ(r.unavailable_reason, c.reason);
    // When the simulator times out, STS has already answered and the account is known; when STS
    // times out, it is empty.
    EXPECT_EQ(r.account, c.account);
  }
}

TEST_F(PermissionCheck, AMalformedProfileNameIsRefused) {
  try {
    // A malformed name is thrown through run_task as a UserError rather than turned into an
    // unavailable report, and that happens before STS is asked.
    check("a b");
    FAIL() << "no refusal";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "'a b' is not a valid AWS profile name.");
  }
  EXPECT_TRUE(fake->requests().empty());
}

}  // namespace

}  // namespace permission_check_itest
