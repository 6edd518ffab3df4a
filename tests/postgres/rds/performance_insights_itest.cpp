// The Performance Insights commands against the fake endpoint's pi module
// (tests/fakes/aws/services/pi.mjs): the three requests as sent, the load, waits and statements
// read from the answers, the statement text states, and the order of the error sentences.
#include <gtest/gtest.h>

#include <optional>

#include "core/errors.hpp"
#include "postgres/rds/performance_insights.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"
#include "rds_fake_loader.hpp"

namespace performance_insights_itest {

using namespace calderix;
using namespace calderix::testing;
using namespace calderix::postgres::rds;

namespace {

constexpr std::int64_t kPiHour = 3'600'000;

// Each case runs against the fake endpoint with its own temporary home and a clock that the test
// holds. The helpers build on one another: args makes a request that passes the checks, top runs
// it to its end, refusal turns a thrown UserError into text, and sent reads back what reached the
// endpoint.
class PerformanceInsights : public FakeAwsSuite<PerformanceInsights> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it has to be looked for
    // here before the fake is used.
    if (IsSkipped()) return;
    use_aws_profiles(home, "[profile test]\nregion = eu-west-1\n",
                     static_keys("test", FakeAws::kAccessKeyId, FakeAws::kSecretKey), fake().url());
  }
  // GoogleTest calls TearDown after a skipped SetUp too, so this also runs when no profiles were
  // put in place.
  void TearDown() override { forget_aws_profiles(); }

  // The range ends at the clock's present and reaches span milliseconds back. The defaults ask for
  // the last hour, which at a period of 60 s makes 60 points.
  PiTopSqlArgs args(std::string group = "db.sql_tokenized", std::string resource = "db-DBBRESOURCE",
                    std::int64_t span = kPiHour) {
    const std::int64_t end = clock.now_ms();
    return {"test", "", std::move(resource), std::move(group), end - span, end};
  }
  // The arguments are taken by value, so a caller can go on comparing the answer with its own
  // copy. A UserError from the command leaves through here, which refusal depends on.
  PiTopSqlResult top(PiTopSqlArgs a) {
    return run_task(rds_pi_top_sql(std::move(a), clock, test::rds_fake_loader(fake(), home, clock)));
  }
  // Only a UserError counts as a refusal; an exception of another type goes on and fails the test.
  // A call that succeeds gives a text that matches none of the expected sentences.
  template <class F>
  std::string refusal(F&& f) {
    try {
      f();
    } catch (const UserError& e) {
      return e.what();
    }
    return "no refusal";
  }
  // Returns copies of the recorded pi requests in the order of the record, so the result stays
  // valid after the fake is reset.
  std::vector<Json> sent() {
    std::vector<Json> out;
    for (const Json& r : fake().requests())
      if (r.value("service", "") == "pi") out.push_back(r);
    return out;
  }

  TempHome home;
  // The present is cut down to a whole minute, so 12:34:56.789 becomes 12:34:00. Start times are
  // then whole seconds, and the comparison of seconds with milliseconds in the first test is
  // exact.
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::floor<std::chrono::minutes>(
      std::chrono::system_clock::now().time_since_epoch()))};
};

}  // namespace

TEST_F(PerformanceInsights, TopSqlFromThreeRequests) {
  PiTopSqlArgs a = args();
  PiTopSqlResult r = top(a);
  EXPECT_EQ(r.period_seconds, 60);
  EXPECT_EQ(r.group, "db.sql_tokenized");
  EXPECT_EQ(r.start_ms, a.start_ms);
  // 60 points oldest first; the one without a value is left out.
  ASSERT_EQ(r.load.size(), 60u);
  EXPECT_EQ(r.load.front().t, a.start_ms);
  EXPECT_LT(r.load.front().t, r.load.back().t);
  // Most load first; a wait without a type has kind null; keys without a name are left out.
  ASSERT_EQ(r.waits.size(), 3u);
  EXPECT_EQ(r.waits[0].name, "IO:DataFileRead");
  EXPECT_EQ(r.waits[0].kind, "IO");
  EXPECT_EQ(r.waits[2].name, "Lock:tuple");
  EXPECT_FALSE(r.waits[2].kind.has_value());
  // Statements in the answer's order; the key without an id is left out; waits by partition.
  ASSERT_EQ(r.statements.size(), 3u);
  EXPECT_EQ(r.statements[0].id, "TOKA1");
  EXPECT_EQ(r.statements[0].statement, "SELECT * FROM orders WHERE id = ?");
  ASSERT_EQ(r.statements[0].waits.size(), 2u);
  EXPECT_EQ(r.statements[0].waits[0].name, "CPU");
  // 1.25 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(r.statements[0].waits[0].load, 1.25);
  ASSERT_EQ(r.statements[1].waits.size(), 2u);
  EXPECT_EQ(r.statements[1].waits[0].name, "Other");  // the partition key without a name
  EXPECT_EQ(r.statements[1].waits[1].name, "IO");
  EXPECT_EQ(r.statements[2].statement, "");
  EXPECT_TRUE(r.statements[2].waits.empty());

  // The record is read before the period runs further down, whose own requests would upset the
  // count of three.
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 3u);
  for (const Json& req : requests) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // target has this prefix.
    EXPECT_EQ(req["headers"]["x-amz-target"].get<std::string>().rfind("PerformanceInsightsv20180227.", 0), 0u);
    EXPECT_EQ(req["params"]["ServiceType"], "RDS");
    EXPECT_EQ(req["params"]["PeriodInSeconds"], 60);
    // The request carries seconds and the arguments milliseconds. No tolerance is needed because
    // the start is on a whole minute.
    EXPECT_EQ(req["params"]["StartTime"].get<double>() * 1000, static_cast<double>(a.start_ms));
    EXPECT_FALSE(req["params"].contains("NextToken"));
  }
  // The statements request is found by its PartitionBy and not by its place, so the test does not
  // depend on the order in which the three arrive. If none has it, this stays null and the
  // comparisons below fail.
  Json statements;
  for (const Json& req : requests)
    if (req["params"].contains("PartitionBy")) statements = req["params"];
  EXPECT_EQ(statements["GroupBy"].dump(), R"({"Group":"db.sql_tokenized","Limit":25})");
  EXPECT_EQ(statements["PartitionBy"].dump(), R"({"Group":"db.wait_event_type"})");
  EXPECT_EQ(statements["MaxResults"], 25);

  // Both limits belong to the shorter period: 3 h is 10,800,000 ms and still gives 60, while
  // 10,800,001 ms gives 300. In the same way 24 h gives 300 and one millisecond more gives 3600.
  const struct {
    std::int64_t span, period;
  } periods[] = {{3 * kPiHour, 60}, {3 * kPiHour + 1, 300}, {24 * kPiHour, 300}, {24 * kPiHour + 1, 3600}};
  for (const auto& p : periods) EXPECT_EQ(top(args("db.sql", "db-IDLERESOURCE", p.span)).period_seconds, p.period);
  // A resource without load is an ordinary answer with empty lists, not a refusal.
  PiTopSqlResult idle = top(args("db.sql", "db-IDLERESOURCE"));
  EXPECT_TRUE(idle.load.empty());
  EXPECT_TRUE(idle.statements.empty());
}

TEST_F(PerformanceInsights, RefusedBeforeAnyRequest) {
  const std::int64_t now = clock.now_ms();
  // The rows sit just past the rules where there is a limit: 62 characters after the prefix, an
  // end 300,001 ms ahead of the present, and a range 1 ms longer than 14 days. The group is
  // compared exactly, so capitals and a trailing space are both refused.
  const struct {
    PiTopSqlArgs a;
    std::string sentence;
  } cases[] = {
      {args("db.sql", "db-"), "The Performance Insights resource ID is not valid."},
      {args("db.sql", "db-AB_C"), "The Performance Insights resource ID is not valid."},
      {args("db.sql", "DB-ABC"), "The Performance Insights resource ID is not valid."},
      {args("db.sql", "db-" + std::string(62, 'A')), "The Performance Insights resource ID is not valid."},
      {args("DB.SQL"), "Choose statements or statement digests."},
      {args("db.sql_tokenized "), "Choose statements or statement digests."},
      {{"test", "", "db-DBBRESOURCE", "db.sql", 0, now}, "Choose a start and end time."},
      {{"test", "", "db-DBBRESOURCE", "db.sql", now, now}, "The start time must be before the end time."},
      {{"test", "", "db-DBBRESOURCE", "db.sql", now - kPiHour, now + 300'001}, "The end time cannot be in the future."},
      {{"test", "", "db-DBBRESOURCE", "db.sql", now - 14 * 24 * kPiHour - 1, now}, "Choose a time range of 14 days or less."},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { top(c.a); }), c.sentence) << c.a.resource_id << " " << c.a.group;
  // Checked once after the loop, this covers every row: had one bad argument reached the endpoint,
  // the record would not be empty.
  EXPECT_TRUE(sent().empty());
}

TEST_F(PerformanceInsights, FailuresAndTheirOrder) {
  // An instance without Performance Insights: AWS's InvalidArgumentException.
  EXPECT_EQ(refusal([&] { top(args("db.sql", "db-NOPI")); }),
            "Performance Insights rejected the request. Check that it is enabled on this instance and that the range "
            "is within its retention period.");
  // The load request is refused and the statements fail too: the load's sentence, after all three ended.
  fake().fault({{"kind", "accessDenied"}, {"operation", "GetResourceMetrics"}});
  fake().fault({{"kind", "error"}, {"operation", "DescribeDimensionKeys"}, {"code", "InvalidArgumentException"}, {"status", 400}});
  EXPECT_EQ(refusal([&] { top(args()); }),
            "This AWS profile lacks permission to load Performance Insights. Grant pi:GetResourceMetrics.");
  // The reset drops the faults set above. If the load's fault were still in place, its sentence
  // would come first again and hide the one expected next.
  fake().reset();
  fake().fault({{"kind", "accessDenied"}, {"operation", "DescribeDimensionKeys"}});
  EXPECT_EQ(refusal([&] { top(args()); }),
            "This AWS profile lacks permission to load Performance Insights wait events. Grant pi:DescribeDimensionKeys.");
}

TEST_F(PerformanceInsights, StatementText) {
  const struct {
    std::string id;
    std::string json;
  } cases[] = {
      {"AVAILABLE1",
       R"({"status":"available","text":"SELECT * FROM orders WHERE id = 42 AND customer = 'acme-corporation-with-a-long-name'"})"},
      {"PROCESSING1", R"({"status":"processing","text":"SELECT pg_sleep(1"})"},
      {"EMPTY1", R"({"status":"unavailable","text":null})"},
      {"OTHER1", R"({"status":"unavailable","text":null})"},
  };
  // These calls go through the command layer, so the reading of the JSON arguments and the written
  // form of the answer are tested as well.
  CommandHarness commands(CommandHarness::quiet(), std::chrono::seconds(30));
  for (const auto& c : cases) {
    Json answer = commands.ok("rds_pi_statement_text", {{"profile", "test"}, {"region", ""},
                                                        {"resourceId", "db-DBBRESOURCE"}, {"statementId", c.id}});
    EXPECT_EQ(answer.dump(), c.json) << c.id;
  }
  // The last recorded request belongs to the last row of the table.
  const Json sent_params = sent().back()["params"];
  EXPECT_EQ(sent_params["Group"], "db.sql");
  EXPECT_EQ(sent_params["RequestedDimensions"].dump(), R"(["statement"])");
  // Emptying the record lets the check after the loop show that the malformed ids caused no
  // request.
  fake().reset();
  // One character over the limit of 128, a character that is not allowed, and no characters at
  // all.
  for (const std::string& id : {std::string(129, 'a'), std::string("a-b"), std::string()}) {
    EXPECT_EQ(commands.refused("rds_pi_statement_text",
                               {{"profile", "test"}, {"region", ""}, {"resourceId", "db-DBBRESOURCE"}, {"statementId", id}}),
              "The statement ID is not valid.");
  }
  EXPECT_TRUE(sent().empty());
  // An id of exactly 128 characters passes the check and gets an answer, here for a statement
  // without text.
  EXPECT_EQ(commands.ok("rds_pi_statement_text", {{"profile", "test"}, {"region", ""}, {"resourceId", "db-DBBRESOURCE"},
                                                   {"statementId", std::string(128, 'a')}})["status"],
            "unavailable");
  // A start of 1.5 is not a whole number of milliseconds. Only the fact of a refusal is checked,
  // not its wording.
  EXPECT_NE(commands.refused("rds_pi_top_sql", {{"profile", "test"}, {"region", ""}, {"resourceId", "db-DBBRESOURCE"},
                                                {"group", "db.sql"}, {"startMs", 1.5}, {"endMs", 2}}),
            "");
}

}  // namespace performance_insights_itest
