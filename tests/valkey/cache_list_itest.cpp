// list_valkey_caches from the dispatcher to the fake endpoint's ElastiCache world
// (tests/fakes/aws/services/elasticache.mjs) and back.
#include <gtest/gtest.h>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/temp_home.hpp"

namespace cache_list_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Fixture for a command run against the fake endpoint. Both members are optional because they
// cannot be built until the base SetUp has run. Declared in this order, the home outlives the
// harness if both are still alive when the fixture is destroyed.
struct CacheList : FakeAwsSuite<CacheList> {
  std::optional<TempHome> home;
  std::optional<CommandHarness> harness;

  void SetUp() override {
    FakeAwsSuite::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function alone, so the skip has to be asked
    // for again here. GoogleTest still calls TearDown after a skip, which is why the later code
    // must cope with an empty harness.
    if (IsSkipped()) return;
    home.emplace();
    // The profile and its endpoint URL are in place before the harness is built. Its region is
    // us-east-1, while the tests also ask for eu-north-1 and us-west-2, so the region of the
    // request has to win over that of the profile.
    use_aws_profiles(*home, "[profile dev]\nregion = us-east-1\n",
                     static_keys("dev", FakeAws::kAccessKeyId, FakeAws::kSecretKey), fake().url());
    harness.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the harness goes before the profiles it was started with. Resetting
    // an empty optional does nothing, which covers a skipped test.
    harness.reset();
    forget_aws_profiles();
  }

  Json list(const std::string& region) { return harness->ok("list_valkey_caches", Json{{"profile", "dev"}, {"region", region}}); }
  // Joins id and kind because an id alone is not unique: a replication group and a serverless
  // cache can both be called orders.
  static std::vector<std::string> ids(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& c : answer["caches"]) out.push_back(c["id"].get<std::string>() + "/" + c["kind"].get<std::string>());
    return out;
  }
};

}  // namespace

TEST_F(CacheList, SummariesOfTheRegion) {
  const Json answer = list("us-east-1");
  EXPECT_EQ(answer["region"], "us-east-1");
  EXPECT_EQ(answer["notes"], Json::array());
  // The list ascends by id, with the kind separating the two called orders. The checks below pick
  // caches by index and rely on this order.
  EXPECT_EQ(ids(answer), (std::vector<std::string>{"Legacy/replicationGroup", "mixed/replicationGroup",
                                                    "orders/replicationGroup", "orders/serverless",
                                                    "sessions/serverless"}));
  const Json orders = answer["caches"][2];
  // Comparing the dumped text fixes more than the values: the order of the keys counts, and a port
  // or member count sent as a string would fail.
  EXPECT_EQ(orders.dump(),
            R"({"id":"orders","arn":"arn:aws:elasticache:us-east-1:123456789012:replicationgroup:orders","kind":"replicationGroup",)"
            R"("engine":"valkey","engineVersion":"8.0.1","status":"available","clusterMode":"disabled","tls":true,"auth":"iam",)"
            R"("primary":{"host":"master.orders.x1y2z3.use1.cache.amazonaws.com","port":6379},)"
            R"("reader":{"host":"replica.orders.x1y2z3.use1.cache.amazonaws.com","port":6379},)"
            R"("nodeType":"cache.t4g.micro","description":"Order cache","userGroupIds":["ug-iam"],"members":2})");
  // With cluster mode enabled, the primary is the configuration endpoint, here on port 6380, and
  // there is no reader address to give.
  const Json legacy = answer["caches"][0];
  EXPECT_EQ(legacy["engine"], "redis");
  EXPECT_EQ(legacy["clusterMode"], "enabled");
  EXPECT_EQ(legacy["auth"], "token");
  EXPECT_EQ(legacy["tls"], false);
  EXPECT_EQ(legacy["primary"], (Json{{"host", "clustercfg.legacy.x1y2z3.use1.cache.amazonaws.com"}, {"port", 6380}}));
  EXPECT_TRUE(legacy["reader"].is_null());
  // The engine version is taken from a member's cluster record, not from the group, so a group
  // whose member is not listed has none. A missing description is null too, not an empty string.
  const Json mixed = answer["caches"][1];
  EXPECT_EQ(mixed["auth"], "mixed");
  EXPECT_TRUE(mixed["engineVersion"].is_null()) << "its member is not among the clusters";
  EXPECT_TRUE(mixed["description"].is_null());
  // A serverless cache has no nodes to count or size, so members is 0 and nodeType is null, yet it
  // still reports an engine version.
  const Json sessions = answer["caches"][4];
  EXPECT_EQ(sessions["auth"], "password");
  EXPECT_EQ(sessions["engineVersion"], "8.0");
  EXPECT_EQ(sessions["userGroupIds"], Json::array({"ug-pw"}));
  EXPECT_EQ(sessions["members"], 0);
  EXPECT_TRUE(sessions["nodeType"].is_null());
  EXPECT_EQ(answer["caches"][3]["engineVersion"], "7");
  EXPECT_EQ(answer["caches"][3]["auth"], "none");

  // A region without caches is a normal answer. The whole object is compared, so both lists must
  // be present and empty.
  EXPECT_EQ(list("eu-north-1"), (Json{{"region", "eu-north-1"}, {"caches", Json::array()}, {"notes", Json::array()}}));
}

TEST_F(CacheList, OptionalListingsLeaveNotes) {
  const std::string clusters = "This AWS profile lacks permission to list ElastiCache nodes. Grant elasticache:DescribeCacheClusters.";
  const std::string serverless =
      "This AWS profile lacks permission to list ElastiCache serverless caches. Grant elasticache:DescribeServerlessCaches.";
  // Three listings are denied but two notes are expected. The denied user listing leaves none and
  // shows in the auth field instead.
  fake().fail_next("DescribeCacheClusters", "AccessDenied");
  fake().fail_next("DescribeServerlessCaches", "AccessDenied");
  fake().fail_next("DescribeUsers", "AccessDenied");
  const Json answer = list("us-east-1");
  EXPECT_EQ(answer["notes"], Json::array({clusters, serverless}));
  // Without the serverless listing its two rows drop out, and the three replication groups stay in
  // the same order.
  EXPECT_EQ(ids(answer), (std::vector<std::string>{"Legacy/replicationGroup", "mixed/replicationGroup", "orders/replicationGroup"}));
  EXPECT_TRUE(answer["caches"][2]["engineVersion"].is_null());
  // In the undisturbed listing this same cache has auth "iam", found through the users of its
  // group ug-iam.
  EXPECT_EQ(answer["caches"][2]["auth"], "users") << "no users: the mode of named user groups is unknown";

  // The replication groups are required.
  fake().fail_next("DescribeReplicationGroups", "AccessDenied");
  // Unlike the optional listings, this one refuses the whole command, so the caller gets a
  // sentence and no partial list.
  EXPECT_EQ(harness->refused("list_valkey_caches", Json{{"profile", "dev"}, {"region", "us-east-1"}}),
            "This AWS profile lacks permission to list ElastiCache replication groups. Grant "
            "elasticache:DescribeReplicationGroups.");
}

TEST_F(CacheList, ListingsStopAfterFiftyAnswers) {
  const Json answer = list("us-west-2");
  // Index 49 holds group-0049, so fifty rows run from 0 to 49. Reaching the cap is not an error
  // and adds no note.
  EXPECT_EQ(answer["caches"].size(), 50u);
  EXPECT_EQ(answer["caches"][49]["id"], "group-0049");
  EXPECT_EQ(answer["notes"], Json::array());
}

TEST_F(CacheList, DescriptionOfAReplicationGroupAndAServerlessCache) {
  // Uses call, which reports success in ok and puts either the description or the refusal sentence
  // in value, so one helper serves both halves of the test.
  auto describe = [&](std::string id, std::string kind) {
    return harness->call("describe_valkey_cache", Json{{"profile", "dev"}, {"region", "us-east-1"}, {"id", id}, {"kind", kind}});
  };
  auto answer = describe("orders", "replicationGroup");
  ASSERT_TRUE(answer.ok) << answer.value;
  // A reference into answer, so answer must stay alive and unassigned while d is read. The later
  // descriptions get variables of their own.
  const Json& d = answer.value;
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.items()) keys.push_back(k);
  // The first fifteen keys are those of a list row, in the same order. The detail keys follow,
  // with nodesError last.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "arn", "kind", "engine", "engineVersion", "status", "clusterMode", "tls", "auth",
                                            "primary", "reader", "nodeType", "description", "userGroupIds", "members",
                                            "transitEncryptionMode", "atRestEncryption", "authTokenEnabled", "securityGroups",
                                            "subnetGroup", "subnetIds", "nodes", "logDelivery", "multiAz", "automaticFailover",
                                            "snapshotRetentionDays", "createdMs", "nodesError"}));
  EXPECT_EQ(d["engineVersion"], "8.0.1");
  EXPECT_EQ(d["transitEncryptionMode"], "required");
  EXPECT_EQ(d["atRestEncryption"], true);
  EXPECT_EQ(d["authTokenEnabled"], false);
  // The ids are expected with 0002 before 0001, so sorting them would fail here.
  EXPECT_EQ(d["securityGroups"], (Json::array({"sg-0b000000000000002", "sg-0b000000000000001"})));
  EXPECT_EQ(d["subnetGroup"], "orders-subnets");
  EXPECT_EQ(d["subnetIds"], Json::array());
  // ASSERT ends the test on a wrong count, because indexing past the end of a const array is
  // undefined.
  ASSERT_EQ(d["nodes"].size(), 2u);
  EXPECT_EQ(d["nodes"][0], (Json{{"id", "orders-001"}, {"role", "primary"},
                                 {"endpoint", Json{{"host", "orders-001.orders.x1y2z3.use1.cache.amazonaws.com"}, {"port", 6379}}},
                                 {"availabilityZone", "us-east-1a"}, {"status", "available"}}));
  EXPECT_EQ(d["nodes"][1]["role"], "replica");
  EXPECT_EQ(d["logDelivery"], (Json::array({Json{{"logType", "slow-log"}, {"destinationType", "cloudwatch-logs"},
                                                 {"destination", "/elasticache/orders/slow"}, {"status", "active"}},
                                            Json{{"logType", "engine-log"}, {"destinationType", "kinesis-firehose"},
                                                 {"destination", "orders-engine"}, {"status", "enabling"}}})));
  EXPECT_EQ(d["multiAz"], "enabled");
  EXPECT_EQ(d["automaticFailover"], "enabled");
  EXPECT_EQ(d["snapshotRetentionDays"], 7);
  // Milliseconds, a value far above the 32-bit range.
  EXPECT_EQ(d["createdMs"], 1709294400000LL);
  EXPECT_TRUE(d["nodesError"].is_null());

  // A node without a role takes its first cache node's endpoint.
  auto legacy = describe("Legacy", "replicationGroup");
  ASSERT_TRUE(legacy.ok) << legacy.value;
  // An unknown role or zone stays in the record as null instead of being left out.
  EXPECT_EQ(legacy.value["nodes"], (Json::array({Json{{"id", "legacy-001"}, {"role", nullptr},
                                                     {"endpoint", Json{{"host", "legacy-001.x1y2z3.0001.use1.cache.amazonaws.com"}, {"port", 6380}}},
                                                     {"availabilityZone", nullptr}, {"status", "available"}}})));
  EXPECT_EQ(legacy.value["authTokenEnabled"], true);

  // A serverless cache uses the same keys: it names its subnets directly and has an empty node
  // list.
  auto sessions = describe("sessions", "serverless");
  ASSERT_TRUE(sessions.ok) << sessions.value;
  EXPECT_EQ(sessions.value["transitEncryptionMode"], "required");
  EXPECT_EQ(sessions.value["subnetIds"], Json::array({"subnet-0a1b2c3d"}));
  EXPECT_EQ(sessions.value["snapshotRetentionDays"], 1);
  EXPECT_EQ(sessions.value["createdMs"], 1714608000000LL);
  EXPECT_EQ(sessions.value["nodes"], Json::array());

  struct Case {
    std::string id, kind, sentence;
  };
  // An empty id, an underscore and 256 characters are refused as malformed. A well-formed id gets
  // a different sentence for an unknown cache and for one with another engine.
  for (const auto& c : std::vector<Case>{{"", "replicationGroup", "That is not an ElastiCache cache id. Refresh the cache list and try again."},
                                         {"a_b", "replicationGroup", "That is not an ElastiCache cache id. Refresh the cache list and try again."},
                                         {std::string(256, 'a'), "serverless", "That is not an ElastiCache cache id. Refresh the cache list and try again."},
                                         {"nothing", "replicationGroup", "The cache was not found. Refresh the cache list."},
                                         {"mem", "replicationGroup", "This is not a Valkey or Redis OSS cache."}}) {
    auto refused = describe(c.id, c.kind);
    EXPECT_FALSE(refused.ok) << c.id;
    EXPECT_EQ(refused.value, c.sentence) << c.id;
  }
}

}  // namespace cache_list_itest
