// list_valkey_users from the dispatcher to the fake endpoint's ElastiCache users and user
// groups (tests/fakes/aws/services/elasticache.mjs) and back.
#include <gtest/gtest.h>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"

namespace cache_users_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

using Texts = std::vector<std::string>;

// Each test gets a home, a profile and a harness of its own. If the base suite skips the test,
// both optionals stay empty and TearDown still works.
struct CacheUsers : FakeAwsSuite<CacheUsers> {
  std::optional<TempHome> home;
  std::optional<CommandHarness> harness;

  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    home.emplace();
    use_aws_profiles(*home, "[profile dev]\nregion = us-east-1\n",
                     static_keys("dev", FakeAws::kAccessKeyId, FakeAws::kSecretKey), fake().url());
    harness.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    harness.reset();
    forget_aws_profiles();
  }

  // The profile can be replaced so that a test can name one that does not exist.
  static Json args(const Texts& groups, const std::string& profile = "dev") {
    return Json{{"profile", profile}, {"region", "us-east-1"}, {"userGroupIds", groups}};
  }
  // Actions sent to ElastiCache, in the order the fake recorded them. Requests to other services
  // are left out so that they cannot disturb the counts. The record is read from its start, so a
  // test that counts after earlier calls has to clear it first.
  Texts operations() {
    Texts out;
    for (const auto& r : fake().requests()) {
      if (r["service"] == "elasticache") out.push_back(r["params"].value("Action", std::string()));
    }
    return out;
  }
  static Texts ids(const Json& answer) {
    Texts out;
    for (const auto& u : answer) out.push_back(u["userId"].get<std::string>());
    return out;
  }
};

}  // namespace

TEST_F(CacheUsers, MembersOfTheGroupsInOrderWithTheirAnalysis) {
  const Json answer = harness->ok("list_valkey_users", args({"ug-team"}));
  // Usable users come first, and r leads them because it is read-only. Among the unusable ones p
  // stands before asleep, against the alphabet, which the same read-only rule explains.
  EXPECT_EQ(ids(answer), (Texts{"r", "a", "b", "p", "asleep", "new", "quiet", "renamed"}));
  // The pattern under %R is listed as a key pattern but not as a write pattern. PubSub is
  // lowercased and lets the user list channels, yet not subscribe. The user counts as read-only
  // despite the write pattern "*", since no write command is allowed.
  EXPECT_EQ(answer[0].dump(),
            R"({"userId":"r","userName":"r","authType":"iam","status":"active",)"
            R"("accessString":"on ~* %R~logs:* -@all +@read +info +PubSub",)"
            R"("access":{"enabled":true,"keyPatterns":["*","logs:*"],"channelPatterns":[],"writeKeyPatterns":["*"],)"
            R"("writeCommands":[],"commandsAllowed":["info","pubsub"],"commandsDenied":[],"categoriesAllowed":["read"],)"
            R"("categoriesDenied":["all"],"readOnly":true,"canSubscribe":false,"canSsubscribe":false,)"
            R"("canListChannels":true,"canListShardChannels":true,"canInfo":true},"userGroupIds":["ug-team"],"unusable":null})");
  const std::vector<std::pair<std::string, Json>> reasons = {
      {"a", nullptr},
      {"b", nullptr},
      {"p", "IAM users only for now."},
      {"asleep", "This user is turned off (its access string has no \"on\")."},
      {"new", "This user is modifying."},
      {"quiet", "This user is turned off (its access string has no \"on\")."},
      {"renamed", "IAM users need the same user id and user name; this one is renamed / someone."},
  };
  // The table starts at the second user, hence i + 1. Checking the id as well shows at once if the
  // two lists slip apart.
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    EXPECT_EQ(answer[i + 1]["userId"], reasons[i].first);
    EXPECT_EQ(answer[i + 1]["unusable"], reasons[i].second) << reasons[i].first;
  }
  // Index 6 is quiet: a missing status becomes null, but a missing access string becomes an empty
  // one.
  EXPECT_TRUE(answer[6]["status"].is_null());
  EXPECT_EQ(answer[6]["accessString"], "");
  EXPECT_EQ(answer[2]["access"]["channelPatterns"], Json::array({"*"}));
  EXPECT_TRUE(answer[2]["access"]["canSubscribe"].get<bool>());
  EXPECT_FALSE(answer[1]["access"]["canInfo"].get<bool>());
  // One group read page by page, then every user of the region page by page (eleven users, two a page).
  EXPECT_EQ(operations(), (Texts{"DescribeUserGroups", "DescribeUsers", "DescribeUsers", "DescribeUsers",
                                 "DescribeUsers", "DescribeUsers", "DescribeUsers"}));
}

TEST_F(CacheUsers, AUserListsTheRequestedGroupsInRequestOrder) {
  const Json answer = harness->ok("list_valkey_users", args({"ug-two", "ug-iam", "ug-two"}));
  // The read-only app-iam precedes a, and default comes last because it is unusable.
  EXPECT_EQ(ids(answer), (Texts{"app-iam", "a", "default"})) << "the missing user of both groups gives no record";
  EXPECT_EQ(answer[0]["userGroupIds"], Json::array({"ug-iam"}));
  EXPECT_TRUE(answer[0]["access"]["readOnly"].get<bool>());
  // A group requested twice is also listed twice, as repeats are not removed.
  EXPECT_EQ(answer[1]["userGroupIds"], Json::array({"ug-two", "ug-two"}));
  EXPECT_EQ(answer[2]["unusable"], "IAM users only for now.");

  // A group without members is a valid request with an empty answer.
  EXPECT_EQ(harness->ok("list_valkey_users", args({"ug-empty"})), Json::array());
}

TEST_F(CacheUsers, RefusalsAndLimits) {
  const std::string badGroups = "The cache's user groups are not valid. Refresh the cache list.";
  // Empties the request record so that the count below covers the calls of this test alone.
  fake().control("DELETE", "/requests");
  // An empty group list is answered before the profile is looked up, so even an unknown profile
  // succeeds.
  EXPECT_EQ(harness->ok("list_valkey_users", args({}, "no-such-profile")), Json::array());
  // Just over the limits of 20 groups and 255 characters, then an empty id and two with characters
  // that are not allowed.
  for (const Texts& groups : {Texts(21, "ug-team"), Texts{std::string(256, 'g')}, Texts{""}, Texts{"ug_team"}, Texts{"ug team"}}) {
    EXPECT_EQ(harness->refused("list_valkey_users", args(groups)), badGroups);
  }
  EXPECT_EQ(operations(), Texts{}) << "nothing is sent for an empty or refused list";

  fake().fail_next("DescribeUserGroups", "AccessDenied");
  EXPECT_EQ(harness->refused("list_valkey_users", args({"ug-team"})),
            "This AWS profile lacks permission to read ElastiCache user groups. Grant elasticache:DescribeUserGroups.");
  // This exact match relies on nothing having been sent since the record was cleared. An extra
  // successful call placed above would break it.
  EXPECT_EQ(operations(), Texts{"DescribeUserGroups"}) << "no user listing after a failed group";

  // Here the group can be read and the users cannot. The command is refused as a whole and gives
  // no partial list.
  fake().fail_next("DescribeUsers", "AccessDenied");
  EXPECT_EQ(harness->refused("list_valkey_users", args({"ug-team"})),
            "This AWS profile lacks permission to read ElastiCache users. Grant elasticache:DescribeUsers.");
}

}  // namespace cache_users_itest
