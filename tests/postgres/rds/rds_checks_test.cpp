// The checks and conversions of the RDS commands that need no AWS: identifier, resource and
// statement id rules, the time range, the period tiers, the metric list, the series built from
// collected points, the wait-event partition names, the target records and the target error
// sentences.
#include <gtest/gtest.h>

#include "aws/aws_error.hpp"
#include "core/codec/codec.hpp"
#include "postgres/rds/performance_insights.hpp"
#include "postgres/rds/rds_metrics.hpp"
#include "postgres/rds/rds_targets.hpp"
#include "postgres/rds/rds_texts.hpp"

namespace rds_checks_test {

using namespace calderix;
using namespace calderix::postgres::rds;

namespace {
// Times in these checks are in milliseconds, while the periods they lead to are in seconds.
constexpr std::int64_t kCheckHour = 3'600'000;
constexpr std::int64_t kCheckDay = 24 * kCheckHour;
}  // namespace

// Each check returns a sentence when it refuses and nothing when it accepts, hence the negation in
// the loops. For database identifiers the limit is 63 characters: one letter with 62 hyphens
// passes, one letter with 63 more does not. The first character must be a letter.
TEST(RdsChecks, Identifiers) {
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {"a", true},  {"a" + std::string(62, '-'), true}, {"Db-9", true}, {"a" + std::string(63, 'b'), false},
      {"", false},  {"9db", false},  {"-db", false},  {"db_1", false}, {"db.1", false}, {"db 1", false},
      {"dé", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!check_rds_identifier(c.id).has_value(), c.ok) << c.id;
  EXPECT_EQ(check_rds_identifier("").value(), "The database identifier is not valid.");

  // The prefix is case-sensitive and the whole id may have 64 characters: 3 + 61 passes and 3 + 62
  // is refused. A hyphen after the prefix is refused too.
  const struct {
    std::string id;
    bool ok;
  } resources[] = {
      {"db-A", true}, {"db-" + std::string(61, '7'), true}, {"db-" + std::string(62, '7'), false}, {"db-", false},
      {"db-A_B", false}, {"DB-ABC", false}, {"dbx-ABC", false}, {"db-ABC-D", false},
  };
  for (const auto& c : resources) EXPECT_EQ(!check_pi_resource_id(c.id).has_value(), c.ok) << c.id;

  // Letters and digits pass, up to 128 of them. The trailing space is refused, not trimmed away.
  const struct {
    std::string id;
    bool ok;
  } statements[] = {{std::string(128, 'x'), true}, {"AB12", true}, {std::string(129, 'x'), false}, {"", false},
                    {"a-b", false}, {"ab ", false}};
  for (const auto& c : statements) EXPECT_EQ(!check_statement_id(c.id).has_value(), c.ok) << c.id;
}

TEST(RdsChecks, TimeRange) {
  // The present is an argument of the check, so a fixed value makes each limit exact and
  // repeatable.
  const std::int64_t now = 1'800'000'000'000;
  // Several rows break more than one rule and so fix the order of the checks: a start of 0 is also
  // far over 14 days long, yet the missing time is reported. Length and age are separate rules. A
  // one-hour range from 15 days ago is short enough but too old. The last row starts 300,000 ms
  // before the 14-day mark and is accepted, because its age is within the allowance and its length
  // is 14 days less 55 minutes.
  const struct {
    std::int64_t start, end;
    const char* sentence;  // null: accepted
  } cases[] = {
      {now - kCheckHour, now, nullptr},
      {0, now, "Choose a start and end time."},
      {now - kCheckHour, -5, "Choose a start and end time."},
      {now, now, "The start time must be before the end time."},
      {now - kCheckHour, now + 299'999, nullptr},
      {now - kCheckHour, now + 300'000, nullptr},
      {now - kCheckHour, now + 300'001, "The end time cannot be in the future."},
      {now - 14 * kCheckDay, now, nullptr},
      {now - 14 * kCheckDay - 1, now, "Choose a time range of 14 days or less."},
      {now - 15 * kCheckDay, now - 15 * kCheckDay + kCheckHour, "Choose a range within the last 14 days."},
      {now - 14 * kCheckDay - 300'000, now - kCheckHour, nullptr},
  };
  for (const auto& c : cases) {
    auto refused = check_metrics_time_range(c.start, c.end, now);
    // Comparing whole optionals makes an unexpected acceptance an ordinary test failure. In the
    // other branch the dereference is evaluated only when the expectation fails, which is when
    // there is a value.
    if (c.sentence) EXPECT_EQ(refused, std::optional<std::string>(c.sentence)) << c.start << ".." << c.end;
    else EXPECT_FALSE(refused.has_value()) << *refused;
  }
}

TEST(RdsChecks, Periods) {
  // In the metrics column each period lasts until it would give more than 180 points: 3 h at 60 s,
  // 15 h at 300 s and 180 h at 3600 s all make exactly 180, and one millisecond more moves to the
  // next period. The longest range, 14 days at 10800 s, makes 112. The pi column has only three
  // steps, changing after 3 h and after 24 h.
  const struct {
    std::int64_t span, metrics, pi;
  } cases[] = {
      {1, 60, 60},
      {3 * kCheckHour, 60, 60},
      {3 * kCheckHour + 1, 120, 300},
      {6 * kCheckHour + 1, 300, 300},
      {15 * kCheckHour + 1, 600, 300},
      {24 * kCheckHour, 600, 300},
      {24 * kCheckHour + 1, 600, 3600},
      {30 * kCheckHour + 1, 900, 3600},
      {45 * kCheckHour + 1, 1800, 3600},
      {90 * kCheckHour + 1, 3600, 3600},
      {180 * kCheckHour, 3600, 3600},
      {180 * kCheckHour + 1, 10800, 3600},
      {14 * kCheckDay, 10800, 3600},
  };
  const std::int64_t start = 1'700'000'000'000;
  for (const auto& c : cases) {
    EXPECT_EQ(rds_metrics_period_seconds(start, start + c.span), c.metrics) << c.span;
    EXPECT_EQ(pi_period_seconds(start, start + c.span), c.pi) << c.span;
  }
}

TEST(RdsChecks, MetricLists) {
  // Turns either outcome into one string: the refusal as it is, or name/stat for each metric
  // followed by a space. That is why the expected lists end in a space.
  auto names = [](const std::variant<std::vector<RdsMetric>, std::string>& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    std::string out;
    for (const auto& m : std::get<std::vector<RdsMetric>>(v)) out += m.name + "/" + m.stat + " ";
    return out;
  };
  EXPECT_EQ(supported_rds_metrics().size(), 30u);
  // A repeated metric is dropped and the first occurrence keeps its place. The statistic belongs
  // to the metric, so one list can mix Average and Maximum.
  EXPECT_EQ(names(check_rds_metrics({"ReadIOPS", "OldestReplicationSlotLag", "ReadIOPS", "MaximumUsedTransactionIDs"})),
            "ReadIOPS/Average OldestReplicationSlotLag/Maximum MaximumUsedTransactionIDs/Maximum ");
  EXPECT_EQ(names(check_rds_metrics({})), "Choose at least one metric.");
  // The limit counts the names as given, before repeats are dropped: 40 copies pass and become one
  // metric, while 41 copies are refused although only one metric is meant.
  EXPECT_EQ(names(check_rds_metrics(std::vector<std::string>(40, "ACUUtilization"))), "ACUUtilization/Average ");
  EXPECT_EQ(names(check_rds_metrics(std::vector<std::string>(41, "ACUUtilization"))), "Choose 40 metrics or fewer.");
  // One unknown name refuses the whole list, and names are matched with their case.
  EXPECT_EQ(names(check_rds_metrics({"CPUUtilization", "CpuUtilization"})),
            "One of the requested metrics is not supported.");
  EXPECT_EQ(names(check_rds_metrics({"CPUUtilization "})), "One of the requested metrics is not supported.");
}

TEST(RdsMapping, QueriesAndSeries) {
  // The position in this list becomes the query id, m0 to m2, and the same list is needed later to
  // match the collected points back to their metrics.
  const std::vector<RdsMetric> metrics = {{"CPUUtilization", "Average"}, {"Deadlocks", "Average"}, {"ReadIOPS", "Average"}};
  Json queries = rds_metric_queries(metrics, false, "db-b", 120);
  EXPECT_EQ(queries[1].dump(),
            R"({"Id":"m1","MetricStat":{"Metric":{"Namespace":"AWS/RDS","MetricName":"Deadlocks",)"
            R"("Dimensions":[{"Name":"DBInstanceIdentifier","Value":"db-b"}]},"Period":120,"Stat":"Average"},"ReturnData":true})");
  // The flag selects the dimension: true asks for a cluster, false for an instance.
  EXPECT_EQ(rds_metric_queries(metrics, true, "c", 60)[0]["MetricStat"]["Metric"]["Dimensions"][0]["Name"],
            "DBClusterIdentifier");

  // One collection is filled by both pages, so the points of a metric may be spread over several
  // answers.
  CollectedPoints collected;
  // Two pages as the query protocol reads them: out of order, a repeated time, NaN, unequal lists,
  // a lone value, an unknown id and a result without an id.
  collect_metric_data_page(Json::parse(R"({"MetricDataResults":[
      {"Id":"m0","Timestamps":["2026-01-01T00:02:00Z","2026-01-01T00:01:00Z","2026-01-01T00:03:00Z"],
       "Values":["3","NaN","5.5"]},
      {"Id":"m2","Timestamps":"2026-01-01T00:00:00Z","Values":"7"},
      {"Id":"zz","Timestamps":["2026-01-01T00:00:00Z"],"Values":["1"]},
      {"Timestamps":["2026-01-01T00:00:00Z"],"Values":["1"]}]})"),
                           collected);
  // This page brings nothing new to m0: 00:02 already has the value 3, Infinity is not a usable
  // number, "bad" is not a time, and the 9 has no timestamp beside it.
  collect_metric_data_page(Json::parse(R"({"MetricDataResults":[
      {"Id":"m0","Timestamps":["2026-01-01T00:02:00Z","2026-01-01T00:00:00Z","bad"],"Values":["-1","Infinity","2","9"]}]})"),
                           collected);
  // Each requested metric gets a series in the order of the list, even without points, as
  // Deadlocks shows. Points come out by time: for m0, 00:01 is gone with its NaN, 00:02 is
  // 1767225600000 + 120,000 with 3, and 00:03 follows with 5.5.
  Json series = codec::write(rds_metric_series(metrics, std::move(collected)));
  EXPECT_EQ(series.dump(),
            R"([{"metric":"CPUUtilization","stat":"Average","points":[{"t":1767225720000,"v":3.0},{"t":1767225780000,"v":5.5}]},)"
            R"({"metric":"Deadlocks","stat":"Average","points":[]},)"
            R"({"metric":"ReadIOPS","stat":"Average","points":[{"t":1767225600000,"v":7.0}]}])");
}

TEST(RdsMapping, WaitEventTypeNames) {
  // The result has one name for each key, in the same order. Leaving out the two nameless keys
  // would move IO from position 3 to 1, and a value matched by position would get the wrong name.
  Json keys = Json::parse(R"([{"Dimensions":{"db.wait_event_type.name":"CPU"}},{"Dimensions":{}},{},
                              {"Dimensions":{"db.wait_event_type.name":"IO"}}])");
  EXPECT_EQ(wait_event_type_names(keys), (std::vector<std::string>{"CPU", "Other", "Other", "IO"}));
  EXPECT_TRUE(wait_event_type_names(Json::array()).empty());
}

TEST(RdsTargetRecords, InstancesAndClustersKeptOrSkipped) {
  // The port is text, so the conversion has to parse it and check its range.
  const Json endpoint = {{"Address", "h"}, {"Port", "5432"}};
  const Json good = {{"Engine", "postgres"}, {"DBInstanceIdentifier", "a"}, {"DBInstanceArn", "arn:a"},
                     {"Endpoint", endpoint}};
  // Works on a copy of the good record: a null value removes the key, any other value replaces it.
  // Each row thus differs from an accepted record in one place.
  auto with = [&](const char* key, Json value) {
    Json j = good;
    if (value.is_null()) j.erase(key);
    else j[key] = value;
    return j;
  };
  // The engine is compared with its case, and an instance that names a cluster is skipped. A port
  // of 0, a missing one and one too large for 32 bits all drop the record. The status has no say:
  // an instance still being created is kept.
  const struct {
    Json instance;
    bool kept;
  } instances[] = {
      {good, true},
      {with("Engine", "Postgres"), false},
      {with("Engine", nullptr), false},
      {with("DBClusterIdentifier", "c"), false},
      {with("DBInstanceIdentifier", ""), false},
      {with("DBInstanceArn", nullptr), false},
      {with("Endpoint", nullptr), false},
      {with("Endpoint", {{"Address", "h"}, {"Port", "0"}}), false},
      {with("Endpoint", {{"Address", ""}, {"Port", "5432"}}), false},
      {with("Endpoint", {{"Address", "h"}}), false},
      {with("Endpoint", {{"Address", "h"}, {"Port", "99999999999"}}), false},
      {with("DBInstanceStatus", "creating"), true},
  };
  for (const auto& c : instances) EXPECT_EQ(instance_to_target(c.instance).has_value(), c.kept) << c.instance.dump();
  EXPECT_EQ(instance_to_target(good)->status, "unknown");

  // Unlike an instance, a cluster has its endpoint as a plain string, with the port beside it.
  const Json cluster = {{"Engine", "aurora-postgresql"}, {"DBClusterIdentifier", "c"}, {"DBClusterArn", "arn:c"},
                        {"Port", "5432"}, {"Endpoint", "w"}, {"ReaderEndpoint", "r"}};
  auto cluster_with = [&](const char* key, Json value) {
    Json j = cluster;
    if (value.is_null()) j.erase(key);
    else j[key] = value;
    return j;
  };
  // The engine decides the kind: aurora-postgresql gives auroraCluster and postgres gives
  // multiAzCluster. A reader endpoint that is empty or equal to the writer's is left out. That
  // comparison is case-sensitive, so "W" is kept beside "w".
  const struct {
    Json cluster;
    const char* kind;  // null: skipped
    const char* reader;
  } clusters[] = {
      {cluster, "auroraCluster", "r"},
      {cluster_with("Engine", "postgres"), "multiAzCluster", "r"},
      {cluster_with("Engine", "aurora-mysql"), nullptr, nullptr},
      {cluster_with("Engine", "Aurora-postgresql"), nullptr, nullptr},
      {cluster_with("Port", nullptr), nullptr, nullptr},
      {cluster_with("Endpoint", ""), nullptr, nullptr},
      {cluster_with("DBClusterArn", ""), nullptr, nullptr},
      {cluster_with("ReaderEndpoint", "w"), "auroraCluster", nullptr},
      {cluster_with("ReaderEndpoint", ""), "auroraCluster", nullptr},
      {cluster_with("ReaderEndpoint", "W"), "auroraCluster", "W"},
  };
  for (const auto& c : clusters) {
    auto t = cluster_to_target(c.cluster);
    // A mismatch has to end the test here, since the lines below dereference the target.
    ASSERT_EQ(t.has_value(), c.kind != nullptr) << c.cluster.dump();
    if (!t) continue;
    Json j = codec::write(*t);
    EXPECT_EQ(j["kind"], c.kind);
    EXPECT_EQ(j["readerEndpoint"], c.reader ? Json(c.reader) : Json(nullptr)) << c.cluster.dump();
  }

  std::vector<RdsTarget> targets;
  for (const char* id : {"db-b", "DB-a", "db-a", "db", "db-a"}) {
    RdsTarget t;
    t.identifier = id;
    // The size before the insertion is the input position, which tells the two entries named db-a
    // apart after sorting.
    t.id = std::to_string(targets.size());
    targets.push_back(t);
  }
  sort_targets(targets);
  std::string order;
  for (const auto& t : targets) order += t.identifier + "#" + t.id + " ";
  // The order is by bytes: capitals come before small letters, and "db" comes before the longer
  // names it begins. The equal pair stays in input order, 2 before 4.
  EXPECT_EQ(order, "DB-a#1 db#3 db-a#2 db-a#4 db-b#0 ");
}

TEST(RdsTargetRecords, ErrorSentencesByCode) {
  using aws::AwsError;
  using aws::AwsErrorKind;
  const std::string sign_in =
      "AWS profile 'p' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws sso login "
      "--profile p`, then try again.";
  const std::string grant =
      "AWS profile 'p' cannot discover RDS targets in region 'r'. Grant rds:DescribeDBInstances and "
      "rds:DescribeDBClusters, then try again.";
  const std::string other =
      "Could not discover RDS targets for AWS profile 'p' in region 'r'. Verify the profile, region, and RDS "
      "permissions, then try again.";
  // The code and kind decide, not the words of the message. The first message contains "SSO" but
  // has an access code, so it gets the grant sentence; the last mentions a token that is not
  // valid, yet its code leads to the general sentence. A Credentials error has no code here and is
  // recognised by its kind.
  const struct {
    AwsError error;
    std::string sentence;
  } cases[] = {
      {AwsError(AwsErrorKind::Service, "assumed-role/AWSReservedSSO_Admin is not authorized", "AccessDenied", 403), grant},
      {AwsError(AwsErrorKind::Service, "no", "AccessDeniedException", 403), grant},
      {AwsError(AwsErrorKind::Service, "The security token included in the request is expired", "ExpiredToken", 400),
       sign_in},
      {AwsError(AwsErrorKind::Credentials, "the SSO session has expired"), sign_in},
      {AwsError(AwsErrorKind::TimedOut, "timed out"),
       "Could not reach AWS to discover RDS targets. Check your network connection."},
      {AwsError(AwsErrorKind::Service, "token not valid for marker", "InvalidParameterValue", 400), other},
  };
  for (const auto& c : cases) {
    // The function takes an exception pointer, so the error is wrapped directly without being
    // thrown and caught in the test.
    EXPECT_EQ(rds_targets_error_text("p", "r", std::make_exception_ptr(c.error)), c.sentence) << c.error.full_text();
  }
}

}  // namespace rds_checks_test
