// list_rds_targets from the dispatcher to the fake endpoint's RDS world
// (tests/fakes/aws/services/rds.mjs) and back: which databases are kept, their records and key
// order, byte order of identifiers, Marker paging of both calls, regions and the error sentences.
#include <gtest/gtest.h>

#include <optional>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"

namespace rds_targets_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// The section "noregion" has no region line, so a request that names no region has nothing to fall
// back on.
const char kConfig[] =
    "[profile test]\nregion = eu-west-1\n[profile empty]\nregion = us-east-1\n[profile noregion]\n";

// Every call here goes through the dispatcher by way of the harness, so arguments are given as
// JSON and failures are seen as the text a caller would get. The harness is made after the
// profiles are installed and dropped before they are forgotten; keep that order when adding to
// SetUp or TearDown.
class RdsTargets : public FakeAwsSuite<RdsTargets> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skipped test leaves commands empty, and TearDown's reset() on an empty optional does
    // nothing.
    if (IsSkipped()) return;
    use_aws_profiles(home, kConfig,
                     static_keys("test", FakeAws::kAccessKeyId, FakeAws::kSecretKey) +
                         static_keys("empty", FakeAws::kAccessKeyId, FakeAws::kSecretKey) +
                         static_keys("noregion", FakeAws::kAccessKeyId, FakeAws::kSecretKey),
                     fake().url());
    // The optional puts off building the harness until the profiles stand; a plain member would be
    // built with the fixture, before SetUp runs.
    commands.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }
  // Lists the RDS requests in order, with a "+" on those that carry a Marker and so ask for a
  // further page. "DescribeDBClusters", "DescribeDBClusters+" is one listing read in two pages.
  // Requests to other services are left out.
  std::vector<std::string> operations() {
    std::vector<std::string> out;
    for (const Json& r : fake().requests())
      if (r.value("service", "") == "rds") out.push_back(r.value("operation", "") + (r["params"].contains("Marker") ? "+" : ""));
    return out;
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

// The kind is part of the text because an identifier alone is not unique: "shared" names both an
// instance and a cluster.
std::vector<std::string> identifiers(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& t : answer["targets"]) out.push_back(t["identifier"].get<std::string>() + ":" + t["kind"].get<std::string>());
  return out;
}

}  // namespace

TEST_F(RdsTargets, KeepsConnectableDatabasesInByteOrder) {
  // Blanks around both arguments are trimmed, and the answer carries the trimmed values.
  Json answer = commands->ok("list_rds_targets", {{"profile", " test "}, {"region", " eu-west-1 "}});
  EXPECT_EQ(answer["profile"], "test");
  EXPECT_EQ(answer["region"], "eu-west-1");
  // Upper case first; the instance "shared" before the cluster of the same name; MySQL, cluster
  // members, the instance without an endpoint, "Postgres" and the cluster without a port are absent.
  EXPECT_EQ(identifiers(answer),
            (std::vector<std::string>{"DB-a:instance", "analytics:auroraCluster", "db-a:instance", "db-b:instance",
                                      "orders-multiaz:multiAzCluster", "replica-1:instance", "reporting:auroraCluster",
                                      "shared:instance", "shared:auroraCluster"}));
  // Every page of instances is read before the clusters are asked for.
  EXPECT_EQ(operations(), (std::vector<std::string>{"DescribeDBInstances", "DescribeDBInstances+", "DescribeDBInstances+",
                                                    "DescribeDBInstances+", "DescribeDBClusters", "DescribeDBClusters+"}));
  // The indexes used from here on follow the list checked above, counted from 0: 0 is DB-a, 1
  // analytics, 2 db-a, 3 db-b, 4 orders-multiaz, 6 reporting and 7 the instance "shared". A
  // database added to the fake's world can shift them.
  const Json& db_b = answer["targets"][3];
  // As text, the comparison covers key order, the ARN given both as id and as resourceArn, and the
  // null that stands for a reader endpoint an instance does not have.
  EXPECT_EQ(db_b.dump(),
            R"({"id":"arn:aws:rds:eu-west-1:123456789012:db:db-b","resourceArn":"arn:aws:rds:eu-west-1:123456789012:db:db-b",)"
            R"("identifier":"db-b","engine":"postgres","engineVersion":"15.4","endpoint":"db-b.c1x2y3z4.eu-west-1.rds.amazonaws.com",)"
            R"("readerEndpoint":null,"port":5432,"status":"available","kind":"instance",)"
            R"("masterUserSecretArn":"arn:aws:secretsmanager:eu-west-1:123456789012:secret:rds!db-db-b"})");
  EXPECT_EQ(answer["targets"][0]["status"], "unknown");
  EXPECT_EQ(answer["targets"][0]["port"], 5433);
  EXPECT_EQ(answer["targets"][2]["status"], "stopped");
  const Json& multi_az = answer["targets"][4];
  EXPECT_EQ(multi_az["engine"], "postgres");
  // This reader endpoint differs from the writer's, by its "cluster-ro-", and is therefore kept.
  // The clusters checked below have one that is equal or empty, and get null.
  EXPECT_EQ(multi_az["readerEndpoint"], "orders-multiaz.cluster-ro-c1x2y3z4.eu-west-1.rds.amazonaws.com");
  EXPECT_EQ(multi_az["endpoint"], "orders-multiaz.cluster-c1x2y3z4.eu-west-1.rds.amazonaws.com");
  EXPECT_TRUE(answer["targets"][1]["readerEndpoint"].is_null());  // equal to the writer's
  EXPECT_TRUE(answer["targets"][6]["readerEndpoint"].is_null());  // empty
  EXPECT_EQ(answer["targets"][1]["engine"], "aurora-postgresql");
  // A database without an engine version is still listed.
  EXPECT_TRUE(answer["targets"][7]["engineVersion"].is_null());
}

TEST_F(RdsTargets, RegionsAndAnEmptyAccount) {
  // A region that is empty, or blank once trimmed, falls back to the profile's: "" gives eu-west-1
  // for "test" and two blanks give us-east-1 for "empty".
  Json from_profile = commands->ok("list_rds_targets", {{"profile", "test"}, {"region", ""}});
  EXPECT_EQ(from_profile["region"], "eu-west-1");
  Json empty = commands->ok("list_rds_targets", {{"profile", "empty"}, {"region", "  "}});
  // Finding no databases is a success with an empty list, not a refusal.
  EXPECT_EQ(empty.dump(), R"({"profile":"empty","region":"us-east-1","targets":[]})");
}

TEST_F(RdsTargets, RefusalsAndFailures) {
  // One sentence serves a denial of either listing and names both permissions, since discovery
  // needs the two calls.
  const std::string grant =
      "AWS profile 'test' cannot discover RDS targets in region 'eu-west-1'. Grant rds:DescribeDBInstances and "
      "rds:DescribeDBClusters, then try again.";
  // 'test' has access keys: their refusal names the step for them.
  const std::string sign_in =
      "AWS profile 'test' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
      "them with `aws configure --profile test`, then try again.";
  // The sentence for a failure that is neither a denial nor a matter of signing in.
  const std::string other =
      "Could not discover RDS targets for AWS profile 'test' in region 'eu-west-1'. Verify the profile, region, and RDS "
      "permissions, then try again.";
  // The sentences are compared whole, so they also show that nothing of the AWS message, such as
  // the role's ARN in the first case, gets through to the user.
  const struct {
    Json fault;
    std::string sentence;
  } cases[] = {
      {{{"kind", "error"}, {"operation", "DescribeDBInstances"}, {"code", "AccessDenied"}, {"status", 403},
        {"message", "User: arn:aws:sts::123456789012:assumed-role/AWSReservedSSO_ReadOnly_0a1b/me is not authorized"}},
       grant},
      {{{"kind", "error"}, {"operation", "DescribeDBClusters"}, {"code", "AccessDenied"}, {"status", 403},
        {"message", "not allowed to describe clusters"}},
       grant},
      {{{"kind", "expiredToken"}, {"operation", "DescribeDBInstances"}}, sign_in},
      {{{"kind", "error"}, {"operation", "DescribeDBInstances"}, {"code", "InvalidParameterValue"},
        {"message", "The token 'x' is not a valid marker"}},
       other},
  };
  for (const auto& c : cases) {
    // Without the reset a fault from the case before would still be in force. The
    // DescribeDBClusters case depends on this: the instances must be listed successfully before
    // the clusters are asked for.
    fake().reset();
    fake().fault(c.fault);
    EXPECT_EQ(commands->refused("list_rds_targets", {{"profile", "test"}, {"region", ""}}), c.sentence) << c.fault.dump();
  }
  // The profile is trimmed before it is checked, so two blanks count as none chosen.
  EXPECT_EQ(commands->refused("list_rds_targets", {{"profile", "  "}, {"region", "eu-west-1"}}),
            "Select an AWS profile before discovering RDS targets.");
  EXPECT_EQ(commands->refused("list_rds_targets", {{"profile", "noregion"}, {"region", ""}}),
            "AWS profile 'noregion' has no default region. Choose a region in the top bar, then try again.");
  // A region that cannot name an endpoint fails like an unknown one, without a request.
  fake().reset();
  EXPECT_EQ(commands->refused("list_rds_targets", {{"profile", "test"}, {"region", "evil.example/x"}}),
            "Could not discover RDS targets for AWS profile 'test' in region 'evil.example/x'. Verify the profile, "
            "region, and RDS permissions, then try again.");
  // The reset before the last call makes this list cover that call alone.
  EXPECT_TRUE(operations().empty());
  // A missing argument is the dispatcher's.
  EXPECT_NE(commands->refused("list_rds_targets", {{"profile", "test"}}).find("region"), std::string::npos);
}

}  // namespace rds_targets_itest
