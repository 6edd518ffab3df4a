// The RDS metrics commands against the fake endpoint's RDS world and its AWS/RDS GetMetricData
// (tests/fakes/aws/services/rds.mjs, rds_metrics.mjs): what a target is, the queries sent, the
// period tiers, paging, NaN and repeated times, and the sentences of refused arguments and
// failed requests. The current time comes from a clock the test holds still.
#include <gtest/gtest.h>

#include <optional>

#include "core/errors.hpp"
#include "postgres/rds/rds_metrics.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"
#include "rds_fake_loader.hpp"

namespace rds_metrics_itest {

using namespace calderix;
using namespace calderix::testing;
using namespace calderix::postgres::rds;

namespace {

// One hour in milliseconds, the unit of clock.now_ms() and of a request's start and end: 3 *
// kMetricsHour is 10'800'000.
constexpr std::int64_t kMetricsHour = 3'600'000;

// The direct calls go through describe() and get(), which hand the commands a loader from
// rds_fake_loader and the held clock. The *_refused helpers turn a UserError into its sentence,
// and sent() reads back what the fake recorded. The profiles that SetUp installs serve the test
// that goes through CommandHarness, where no loader is passed in.
class RdsMetrics : public FakeAwsSuite<RdsMetrics> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so without this line the
    // set-up would go on and ask fake() for its address.
    if (IsSkipped()) return;
    use_aws_profiles(home, "[profile test]\nregion = eu-west-1\n[profile west]\nregion = us-west-2\n",
                     static_keys("test", FakeAws::kAccessKeyId, FakeAws::kSecretKey) +
                         static_keys("west", FakeAws::kAccessKeyId, FakeAws::kSecretKey),
                     fake().url());
  }
  // gtest runs TearDown after a failed or skipped test too, so the profiles do not carry over into
  // the next test.
  void TearDown() override { forget_aws_profiles(); }

  // The empty second field leaves the region to the profile, so "test" is answered from eu-west-1.
  // Each call builds a new loader, which writes its config and credentials files under home again.
  RdsMetricsTarget describe(const std::string& kind, const std::string& identifier, const std::string& profile = "test") {
    return run_task(rds_metrics_describe({profile, "", kind, identifier}, test::rds_fake_loader(fake(), home, clock)));
  }
  // Catches UserError alone: an exception of another type escapes and fails the test. A call that
  // succeeds gives "no refusal", which then shows up in the failed comparison.
  std::string describe_refused(const std::string& kind, const std::string& identifier) {
    try {
      describe(kind, identifier);
    } catch (const UserError& e) {
      return e.what();
    }
    return "no refusal";
  }
  // The range ends at the held clock's present and reaches back span milliseconds. The default of
  // three hours is the longest range that still gets 60-second points; one millisecond more moves
  // to the next period.
  RdsMetricsRequest request(std::vector<std::string> metrics, std::int64_t span = 3 * kMetricsHour,
                            std::string identifier = "db-b") {
    const std::int64_t end = clock.now_ms();
    return {"test", "", MetricDimension::Instance, std::move(identifier), std::move(metrics), end - span, end};
  }
  // The command and its loader get the same held clock, so the present they judge a range by does
  // not move between building the request and running it.
  RdsMetricsResult get(RdsMetricsRequest r) {
    return run_task(rds_metrics_get(std::move(r), clock, test::rds_fake_loader(fake(), home, clock)));
  }
  std::string get_refused(RdsMetricsRequest r) {
    try {
      get(std::move(r));
    } catch (const UserError& e) {
      return e.what();
    }
    return "no refusal";
  }
  // The parameters of the recorded requests with this operation, in the order recorded. The
  // default in value() lets a record without an operation be passed over instead of throwing.
  // Counts are meaningful after fake().reset(), which drops what earlier calls recorded.
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (const Json& r : fake().requests())
      if (r.value("operation", "") == operation) out.push_back(r["params"]);
    return out;
  }

  // gtest makes a new fixture object for each test, so neither this folder nor the clock is shared
  // between tests.
  TempHome home;
  // Held on a whole minute, so the points of a range are known.
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::floor<std::chrono::minutes>(
      std::chrono::system_clock::now().time_since_epoch()))};
};

// Writes the instances as "identifier=role " in the order given, so one comparison checks
// membership, roles and order together. Each entry ends in a space, and so must the expected text.
std::string roles(const RdsMetricsTarget& t) {
  std::string out;
  for (const auto& i : t.instances) out += i.identifier + "=" + i.role + " ";
  return out;
}

}  // namespace

TEST_F(RdsMetrics, DescribesInstancesAndClusters) {
  RdsMetricsTarget cluster = describe("auroraCluster", "analytics");
  EXPECT_EQ(cluster.region, "eu-west-1");
  EXPECT_EQ(cluster.cluster_identifier, "analytics");
  EXPECT_TRUE(cluster.aurora);
  EXPECT_TRUE(cluster.serverless);  // analytics-3 has the class db.serverless
  // The writer first; analytics-3, missing from the member list, is a reader.
  EXPECT_EQ(roles(cluster), "analytics-1=writer analytics-2=reader analytics-3=reader ");
  EXPECT_TRUE(cluster.instances[0].performance_insights);
  EXPECT_EQ(cluster.instances[0].resource_id, "db-ANALYTICS1RESOURCE");
  EXPECT_EQ(cluster.instances[0].instance_class, "db.r6g.large");
  // The request itself narrows the listing to the cluster's members. at(0) throws if no such
  // request was sent, so the test fails there instead of reading past the end.
  const Json members = sent("DescribeDBInstances").at(0);
  EXPECT_EQ(members["Filters.Filter.1.Name"], "db-cluster-id");
  EXPECT_EQ(members["Filters.Filter.1.Values.Value.1"], "analytics");

  RdsMetricsTarget multi_az = describe("multiAzCluster", "orders-multiaz");
  EXPECT_FALSE(multi_az.aurora);
  EXPECT_FALSE(multi_az.serverless);
  EXPECT_EQ(roles(multi_az), "orders-multiaz-1=writer orders-multiaz-2=reader ");

  // Serverless v2 scaling makes a cluster serverless even with no instance of that class.
  EXPECT_TRUE(describe("auroraCluster", "reporting").serverless);

  // A single instance has the role "instance", neither writer nor reader, and no cluster
  // identifier. That it is a replica shows in read_replica, not in the role.
  RdsMetricsTarget instance = describe("instance", "replica-1");
  EXPECT_FALSE(instance.cluster_identifier.has_value());
  EXPECT_FALSE(instance.aurora);
  EXPECT_FALSE(instance.serverless);
  EXPECT_EQ(roles(instance), "replica-1=instance ");
  EXPECT_TRUE(instance.instances[0].read_replica);
  EXPECT_FALSE(describe("instance", "db-b").instances[0].read_replica);

  // A member listing that never ends stops after ten requests with what it has.
  fake().reset();
  // The reset matters, as the calls above have sent DescribeDBInstances too. Ten instances from
  // ten requests show that the pages read before the limit are kept and that reaching it is not an
  // error.
  RdsMetricsTarget endless = describe("auroraCluster", "endless", "west");
  EXPECT_EQ(endless.instances.size(), 10u);
  EXPECT_EQ(sent("DescribeDBInstances").size(), 10u);
}

TEST_F(RdsMetrics, DescribeRefusals) {
  // An underscore, a leading digit and an empty text make an identifier invalid, while "missing"
  // is well formed and so gets as far as the lookup, which has a sentence of its own.
  const struct {
    std::string kind, identifier, sentence;
  } cases[] = {
      {"cluster", "analytics", "The database kind is not valid."},
      {"cluster", "9lives", "The database identifier is not valid."},  // the identifier is checked first
      {"instance", "", "The database identifier is not valid."},
      {"instance", "a_b", "The database identifier is not valid."},
      {"instance", "missing", "The database was not found. Refresh the RDS targets and try again."},
      {"auroraCluster", "missing", "The database was not found. Refresh the RDS targets and try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_refused(c.kind, c.identifier), c.sentence) << c.identifier;
  // A cluster listing that comes back empty is told apart from the failed lookup above: the
  // sentence says "cluster" where that one says "database".
  fake().fixture("rds", "DescribeDBClusters", {{"response", "<DBClusters/>"}});
  EXPECT_EQ(describe_refused("auroraCluster", "analytics"),
            "The cluster was not found. Refresh the RDS targets and try again.");
  fake().reset();
  // One denied operation gives two sentences. For the cluster it is the listing of members that
  // fails, after the cluster itself was found; for the instance it is the lookup itself. The fault
  // stays in force for both calls.
  fake().fault({{"kind", "accessDenied"}, {"operation", "DescribeDBInstances"}});
  EXPECT_EQ(describe_refused("multiAzCluster", "orders-multiaz"),
            "This AWS profile lacks permission to describe the cluster instances. Grant rds:DescribeDBInstances.");
  EXPECT_EQ(describe_refused("instance", "db-b"),
            "This AWS profile lacks permission to describe the database. Grant rds:DescribeDBInstances.");
}

TEST_F(RdsMetrics, QueriesPeriodsAndSeries) {
  // CPUUtilization is asked for twice but gives one series, in its first place: the result holds
  // CPUUtilization, SwapUsage and MaximumUsedTransactionIDs, at indexes 0, 1 and 2.
  RdsMetricsRequest r = request({"CPUUtilization", "SwapUsage", "CPUUtilization", "MaximumUsedTransactionIDs"});
  r.dimension = MetricDimension::Cluster;
  r.identifier = "analytics";
  RdsMetricsResult result = get(r);
  EXPECT_EQ(result.region, "eu-west-1");
  EXPECT_EQ(result.period_seconds, 60);
  EXPECT_EQ(result.start_ms, r.start_ms);
  ASSERT_EQ(result.series.size(), 3u);
  EXPECT_EQ(result.series[0].metric, "CPUUtilization");
  EXPECT_EQ(result.series[2].stat, "Maximum");
  // Three hours are 10,800 seconds, which at one point per 60 seconds makes 180. SwapUsage loses
  // the 60 that are NaN: they are left out, not sent on as zero or null.
  EXPECT_EQ(result.series[0].points.size(), 180u);
  EXPECT_EQ(result.series[1].points.size(), 120u);  // every third value NaN
  for (std::size_t k = 1; k < result.series[0].points.size(); ++k) {
    EXPECT_EQ(result.series[0].points[k].t - result.series[0].points[k - 1].t, 60'000);
  }
  const Json params = sent("GetMetricData").at(0);
  // The query Ids count from 0 while the members of the parameter list count from 1, so member 2
  // carries "m1".
  EXPECT_EQ(params["MetricDataQueries.member.2.Id"], "m1");
  EXPECT_EQ(params["MetricDataQueries.member.2.MetricStat.Metric.MetricName"], "SwapUsage");
  EXPECT_EQ(params["MetricDataQueries.member.1.MetricStat.Metric.Namespace"], "AWS/RDS");
  EXPECT_EQ(params["MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Name"], "DBClusterIdentifier");
  EXPECT_EQ(params["MetricDataQueries.member.3.MetricStat.Stat"], "Maximum");
  EXPECT_EQ(params["MetricDataQueries.member.1.ReturnData"], "true");
  // The repeated metric is dropped before the request is built, not merely left out of the result.
  EXPECT_FALSE(params.contains("MetricDataQueries.member.4.Id"));

  // The limits are inclusive and come to 180 points: 3 hours at 60 seconds, and 180 hours at 3600
  // seconds. 181 hours would need 181 hourly points, so the period grows to 10800 seconds.
  const struct {
    std::int64_t span;
    std::int64_t period;
  } tiers[] = {{3 * kMetricsHour, 60}, {3 * kMetricsHour + 1, 120}, {180 * kMetricsHour, 3600}, {181 * kMetricsHour, 10800}};
  for (const auto& t : tiers) EXPECT_EQ(get(request({"CPUUtilization"}, t.span)).period_seconds, t.period) << t.span;

  // Two pages: times in order, each once, the first value received kept.
  fake().reset();
  RdsMetricsResult paged = get(request({"ReadIOPS"}, kMetricsHour, "paged"));
  EXPECT_EQ(sent("GetMetricData").size(), 2u);
  // An hour of minutes is 60 points, so a time present on both pages has been counted once.
  ASSERT_EQ(paged.series[0].points.size(), 60u);
  EXPECT_NE(paged.series[0].points[0].v, -1);
  // No data is an empty list; an endless token stops at 20 requests.
  EXPECT_TRUE(get(request({"ReadIOPS"}, kMetricsHour, "quiet")).series[0].points.empty());
  // The requests for "paged" and "quiet" are on record by now and would spoil the count of 20.
  fake().reset();
  get(request({"ReadIOPS"}, kMetricsHour, "endless"));
  EXPECT_EQ(sent("GetMetricData").size(), 20u);
}

TEST_F(RdsMetrics, GetRefusals) {
  // 41 copies of one name are a single metric once repeats are dropped, so their refusal shows
  // that the limit of 40 is applied to the list as given.
  std::vector<std::string> many(41, "CPUUtilization");
  const std::int64_t now = clock.now_ms();
  // Metric names are matched with their case, and one bad name refuses the whole request even
  // beside a good one. A start of 0 counts as no time chosen. The last range runs from 15 to 14
  // days before now, so its end alone does not bring it within the limit.
  const struct {
    RdsMetricsRequest request;
    std::string sentence;
  } cases[] = {
      {request({}), "Choose at least one metric."},
      {request(many), "Choose 40 metrics or fewer."},
      {request({"CPUUtilization", "cpuutilization"}), "One of the requested metrics is not supported."},
      {request({"CPUUtilization"}, kMetricsHour, "db_b"), "The database identifier is not valid."},
      {{"test", "", MetricDimension::Instance, "db-b", {"CPUUtilization"}, 0, now}, "Choose a start and end time."},
      {{"test", "", MetricDimension::Instance, "db-b", {"CPUUtilization"}, now - 15 * 24 * kMetricsHour, now - 14 * 24 * kMetricsHour},
       "Choose a range within the last 14 days."},
  };
  for (const auto& c : cases) EXPECT_EQ(get_refused(c.request), c.sentence);
  // All the refusals above come before anything is sent. This has to be checked before the fault
  // below, whose request does reach the fake.
  EXPECT_TRUE(sent("GetMetricData").empty());
  fake().fault({{"kind", "accessDenied"}, {"operation", "GetMetricData"}});
  EXPECT_EQ(get_refused(request({"CPUUtilization"})),
            "This AWS profile lacks permission to load RDS metrics. Grant cloudwatch:GetMetricData.");
}

TEST_F(RdsMetrics, RequestRecordIsReadStrictly) {
  CommandHarness commands(CommandHarness::quiet(), std::chrono::seconds(30));
  // The harness is not handed the fixture's clock, so the range is built from the real time, which
  // keeps its hour within the last 14 days.
  const std::int64_t end = system_clock().now_ms();
  Json good = {{"profile", "test"},  {"region", ""},         {"dimension", "instance"}, {"identifier", "db-b"},
               {"metrics", {"CPUUtilization"}}, {"startMs", end - kMetricsHour}, {"endMs", end}};
  Json answer = commands.ok("rds_metrics_get", {{"request", good}});
  EXPECT_EQ(answer["series"][0]["metric"], "CPUUtilization");
  EXPECT_EQ(answer["series"][0]["points"][0].size(), 2u);  // {t, v}
  Json no_end = good;
  no_end.erase("endMs");
  EXPECT_NE(commands.refused("rds_metrics_get", {{"request", no_end}}).find("missing field `endMs`"), std::string::npos);
  Json bad_dimension = good;
  // The dimension is matched with its case, and the refusal lists the accepted values. find()
  // minds case as well, so an echo of "Instance" alone would not satisfy the search for
  // "instance".
  bad_dimension["dimension"] = "Instance";
  const std::string refusal = commands.refused("rds_metrics_get", {{"request", bad_dimension}});
  EXPECT_NE(refusal.find("instance"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("cluster"), std::string::npos) << refusal;
  Json describe = commands.ok("rds_metrics_describe", {{"profile", "test"}, {"region", ""}, {"kind", "instance"},
                                                       {"identifier", "db-b"}});
  // Comparing the dumped text fixes the order of the keys too, and shows that an absent cluster
  // identifier is written as null instead of being left out.
  EXPECT_EQ(describe.dump(),
            R"({"region":"eu-west-1","clusterIdentifier":null,"aurora":false,"serverless":false,"instances":[)"
            R"({"identifier":"db-b","role":"instance","instanceClass":"db.t4g.micro","performanceInsights":true,)"
            R"("resourceId":"db-DBBRESOURCE","readReplica":false}]})");
}

}  // namespace rds_metrics_itest
