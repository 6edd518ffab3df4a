// The six CloudWatch commands from the dispatcher to the fake endpoint's CloudWatch world
// (tests/fakes/aws/services/monitoring_world.mjs) and back: argument reading, JSON 1.0, SigV4,
// paging caps and the records the pages receive.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"

using namespace calderix;
using namespace calderix::testing;

namespace {

// A profile here mostly stands for a region, and the region selects what the fake holds: many
// pages, none, or a refusal halfway. denied shares eu-west-1 with test, so its key alone makes the
// difference.
const char kConfig[] =
    "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n[profile many]\nregion = us-west-2\n"
    "[profile twenty]\nregion = us-east-2\n[profile partial]\nregion = ap-south-1\n[profile empty]\nregion = eu-north-1\n"
    "[profile huge]\nregion = sa-east-1\n[profile beyond]\nregion = eu-south-1\n[profile noregion]\n";

// One access key serves all profiles but denied, which gets its own so that the fake can refuse
// it.
std::string credentials() {
  std::string out;
  for (const char* p : {"test", "many", "twenty", "partial", "empty", "huge", "beyond", "noregion"}) {
    out += static_keys(p, "AKIDFAKECW", "fake-secret-key");
  }
  return out + static_keys("denied", "AKIDDENIEDCW", "fake-secret-key");
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Fixture that runs commands through the harness against the fake endpoint. Tests check both ends:
// the answer a page would receive, and through sent() the requests that went out.
class CloudWatchCommands : public FakeAwsSuite<CloudWatchCommands> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // The base SetUp may have skipped the test, which does not end this function; without an
    // endpoint there is nothing to set up.
    if (IsSkipped()) return;
    use_aws_profiles(home, kConfig, credentials(), fake().url());
    // Made after the profiles are in place, and dropped before they are forgotten in TearDown.
    commands.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    forget_aws_profiles();
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  // The recorded CloudWatch requests of one operation, as sent.
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (const Json& r : fake().requests()) {
      // Bodies are recorded as text and parsed here. Json keeps the order of the keys, so
      // comparing a dump() also checks the order in which the fields were sent.
      if (r.value("operation", "") == operation) out.push_back(Json::parse(r["body"].get<std::string>()));
    }
    return out;
  }

  // The metric name selects the shape of the fake's answer. Entries in `extra` are added last and
  // replace defaults of the same key.
  static Json metric_query(const std::string& id, const std::string& name, Json extra = Json::object()) {
    Json q = {{"id", id}, {"namespace", "Test/Shapes"}, {"metricName", name}};
    q.update(extra);
    return q;
  }
  // Unlike the other commands, this one takes its arguments inside a `request` object. The range
  // ends now and reaches `span` milliseconds back, which decides the period when a query sets
  // none.
  static Json data_request(Json queries, std::int64_t span = 3'600'000, const std::string& profile = "test") {
    const std::int64_t end = now_ms();
    return {{"request", {{"profile", profile}, {"region", ""}, {"queries", std::move(queries)},
                         {"startMs", end - span}, {"endMs", end}}}};
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

// Keeps the list's order, so comparing the result checks sorting as well as content.
std::vector<std::string> names_of(const Json& list, const char* key = "name") {
  std::vector<std::string> out;
  for (const Json& e : list) out.push_back(e[key].get<std::string>());
  return out;
}

}  // namespace

TEST_F(CloudWatchCommands, ListsMetricsOverPagesAsAwsGaveThem) {
  Json list = ok("cloudwatch_list_metrics", {{"profile", "test"}, {"region", ""}});
  EXPECT_EQ(list["region"], "eu-west-1");
  EXPECT_FALSE(list["truncated"].get<bool>());
  // The metrics stay in the order of the pages, unsorted, and CPUUtilization may appear twice:
  // names are not merged.
  EXPECT_EQ(names_of(list["metrics"], "metricName"),
            (std::vector<std::string>{"CPUUtilization", "NetworkIn", "Latency", "Padded", "CPUUtilization"}));
  EXPECT_EQ(list["metrics"][1].dump(),
            R"({"namespace":"AWS/EC2","metricName":"NetworkIn","dimensions":[{"name":"InstanceId","value":"i-0123456789abcdef0"}]})");
  // A metric without dimensions gets an empty array and not null, so a page can loop over it
  // without a check.
  EXPECT_EQ(list["metrics"][2]["dimensions"], Json::array());
  const auto requests = sent("ListMetrics");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].dump(), R"({"RecentlyActive":"PT3H"})");
  // The second request repeats the filter next to the token; the token alone is not what is sent.
  EXPECT_EQ(requests[1].dump(), R"({"RecentlyActive":"PT3H","NextToken":"p4"})");
}

TEST_F(CloudWatchCommands, MetricListingArguments) {
  // Extra arguments for one call, the exact first request they must lead to, and the number of
  // metrics answered.
  struct Case {
    Json extra;
    std::string first_request;
    std::size_t count;
  };
  // Null and empty arguments count as absent, so the filter for recent activity stays on.
  // includeInactive true removes that filter and brings a sixth metric. A namespace with spaces
  // around it is sent untrimmed.
  const Case cases[] = {
      {{{"includeInactive", true}}, "{}", 6},
      {{{"includeInactive", false}}, R"({"RecentlyActive":"PT3H"})", 5},
      {{{"includeInactive", nullptr}, {"namespace", nullptr}}, R"({"RecentlyActive":"PT3H"})", 5},
      {{{"namespace", ""}}, R"({"RecentlyActive":"PT3H"})", 5},
      {{{"namespace", " Spaced "}}, R"({"Namespace":" Spaced ","RecentlyActive":"PT3H"})", 1},
  };
  for (const Case& c : cases) {
    // Without this, sent() would still hold the requests of earlier cases and at(0) would show the
    // first case's request each time.
    fake().reset();
    Json args = {{"profile", "test"}, {"region", "eu-west-1"}};
    args.update(c.extra);
    Json list = ok("cloudwatch_list_metrics", args);
    EXPECT_EQ(list["metrics"].size(), c.count) << c.extra.dump();
    EXPECT_EQ(sent("ListMetrics").at(0).dump(), c.first_request) << c.extra.dump();
  }
}

TEST_F(CloudWatchCommands, RefusalsBeforeAnyRequest) {
  struct Case {
    std::string command;
    Json args;
    std::string sentence;
  };
  const Json base = {{"profile", "test"}, {"region", ""}};
  // Works on a copy, so no case changes the base arguments of the next.
  auto with = [&](Json extra) {
    Json a = base;
    a.update(extra);
    return a;
  };
  // Each case breaks a rule that is checked locally. In the alarm history case with a bad profile,
  // region and name, the answer is about the name, so names are checked before the profile is
  // resolved. An empty expression counts as none, which makes the query a plain metric that lacks
  // its namespace.
  const Case cases[] = {
      {"cloudwatch_list_metrics", with({{"namespace", std::string(256, 'n')}}), "The namespace is not valid."},
      {"cloudwatch_list_metrics", with({{"namespace", "a\tb"}}), "The namespace is not valid."},
      {"cloudwatch_list_metrics", with({{"namespace", "a\nb"}}), "The namespace is not valid."},
      {"cloudwatch_get_dashboard", with({{"name", "has space"}}), "The dashboard name is not valid."},
      {"cloudwatch_get_dashboard", with({{"name", "a.b"}}), "The dashboard name is not valid."},
      {"cloudwatch_get_dashboard", with({{"name", "a/b"}}), "The dashboard name is not valid."},
      {"cloudwatch_get_dashboard", with({{"name", ""}}), "The dashboard name is not valid."},
      {"cloudwatch_alarm_history", with({{"name", ""}}), "The alarm name is not valid."},
      {"cloudwatch_alarm_history", with({{"name", std::string(256, 'a')}}), "The alarm name is not valid."},
      {"cloudwatch_alarm_history", {{"profile", "no such"}, {"region", "bad region"}, {"name", "a\tb"}},
       "The alarm name is not valid."},
      {"cloudwatch_list_alarms", {{"profile", "noregion"}, {"region", ""}},
       "This AWS profile has no default region. Choose a region first."},
      {"cloudwatch_list_dashboards", {{"profile", "test"}, {"region", "Not-A-Region"}}, "Choose a valid AWS region."},
      {"cloudwatch_get_metric_data", data_request(Json::array()), "Request between 1 and 500 metrics."},
      {"cloudwatch_get_metric_data", data_request(Json::array({metric_query("Cpu", "Empty")})),
       "A metric query id is not valid."},
      {"cloudwatch_get_metric_data",
       data_request(Json::array({metric_query("a", "Empty"), {{"id", "b"}, {"expression", ""}}})),
       "A metric is missing its namespace."},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(c.command, c.args), c.sentence) << c.command << " " << c.args.dump();
  // The refusals must come before any traffic; a check moved behind the first request would still
  // give the right sentence but fail here.
  EXPECT_TRUE(fake().requests().empty());
}

TEST_F(CloudWatchCommands, AwsFailuresNameTheActionAndPermission) {
  struct Case {
    std::string command;
    Json args;
    std::string sentence;
  };
  const Json denied = {{"profile", "denied"}, {"region", ""}};
  // Two of the commands need a name as well. It has to be valid, or the local check would answer
  // before AWS can refuse.
  Json named = denied;
  named["name"] = "A-cpu";
  // Each sentence names the action that failed and the exact permission to grant, so a wrong
  // pairing of command and permission shows up here.
  const Case cases[] = {
      {"cloudwatch_list_metrics", denied,
       "This AWS profile lacks permission to list CloudWatch metrics. Grant cloudwatch:ListMetrics."},
      {"cloudwatch_list_dashboards", denied,
       "This AWS profile lacks permission to list CloudWatch dashboards. Grant cloudwatch:ListDashboards."},
      {"cloudwatch_get_dashboard", named,
       "This AWS profile lacks permission to read the CloudWatch dashboard. Grant cloudwatch:GetDashboard."},
      {"cloudwatch_list_alarms", denied,
       "This AWS profile lacks permission to read CloudWatch alarms. Grant cloudwatch:DescribeAlarms."},
      {"cloudwatch_alarm_history", named,
       "This AWS profile lacks permission to read the alarm history. Grant cloudwatch:DescribeAlarmHistory."},
      {"cloudwatch_get_metric_data", data_request(Json::array({metric_query("a", "Empty")}), 3'600'000, "denied"),
       "This AWS profile lacks permission to load CloudWatch metrics. Grant cloudwatch:GetMetricData."},
      // the second page refused: nothing of the first page is answered
      {"cloudwatch_list_alarms", {{"profile", "partial"}, {"region", ""}},
       "This AWS profile lacks permission to read CloudWatch alarms. Grant cloudwatch:DescribeAlarms."},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(c.command, c.args), c.sentence) << c.command;
}

TEST_F(CloudWatchCommands, PagingStopsAtTwentyRequests) {
  // The fake gives two metrics per page here, so 20 requests yield 40 metrics, and a token left
  // after the last one sets `truncated`.
  Json many = ok("cloudwatch_list_metrics", {{"profile", "many"}, {"region", ""}});
  EXPECT_TRUE(many["truncated"].get<bool>());
  EXPECT_EQ(many["metrics"].size(), 40u);
  // This list ends exactly on the twentieth page. Size and request count equal the case above, so
  // the flag has to come from the remaining token and not from reaching the limit.
  Json twenty = ok("cloudwatch_list_metrics", {{"profile", "twenty"}, {"region", ""}});
  EXPECT_FALSE(twenty["truncated"].get<bool>());
  EXPECT_EQ(twenty["metrics"].size(), 40u);
  // 20 requests from each of the two listings; nothing was reset between them.
  EXPECT_EQ(sent("ListMetrics").size(), 40u);

  Json boards = ok("cloudwatch_list_dashboards", {{"profile", "many"}, {"region", ""}});
  EXPECT_EQ(boards["dashboards"].size(), 40u);
  EXPECT_EQ(boards["dashboards"][39]["name"], "board-39");
  // Dashboards stop at a limit too, but their answer has no field that says so.
  EXPECT_FALSE(boards.contains("truncated"));

  // A query whose pages never end. Reaching the limit is not an error: the points read so far are
  // answered.
  Json data = ok("cloudwatch_get_metric_data", data_request(Json::array({metric_query("e", "Endless")})));
  EXPECT_EQ(sent("GetMetricData").size(), 20u);
  EXPECT_EQ(data["series"][0]["points"].size(), 2u);
}

// The alarm list reads past the twenty requests of other listings, up to 50,000 alarms, and says
// when the region holds more than that.
TEST_F(CloudWatchCommands, AlarmListCountsEveryAlarmUpToItsBound) {
  struct Case {
    const char* profile;
    std::size_t alarms;
    bool truncated;
    std::size_t requests;
    const char* last;
  };
  // At 100 alarms per request, 2500 take 25 requests and 50,000 take 500. huge and beyond differ
  // in the flag alone: one ends exactly at the bound, the other has more alarms behind it.
  const Case cases[] = {
      {"many", 2500, false, 25, "alarm-2499"},
      {"huge", 50000, false, 500, "alarm-49999"},
      {"beyond", 50000, true, 500, "alarm-49999"},
  };
  for (const Case& c : cases) {
    // Clears the recorded requests, so the count below belongs to this profile alone.
    fake().reset();
    Json list = ok("cloudwatch_list_alarms", {{"profile", c.profile}, {"region", ""}});
    ASSERT_EQ(list["alarms"].size(), c.alarms) << c.profile;
    EXPECT_EQ(list["truncated"], c.truncated) << c.profile;
    // The last name shows that no page was lost or read twice, which the size alone would not
    // prove.
    EXPECT_EQ(list["alarms"].back()["name"], c.last) << c.profile;
    const auto requests = sent("DescribeAlarms");
    ASSERT_EQ(requests.size(), c.requests) << c.profile;
    EXPECT_EQ(requests[0].dump(), R"({"AlarmTypes":["MetricAlarm","CompositeAlarm"],"MaxRecords":100})");
  }
  EXPECT_EQ(ok("cloudwatch_list_alarms", {{"profile", "test"}, {"region", ""}})["truncated"], false);
}

TEST_F(CloudWatchCommands, DashboardsSortedAndRead) {
  Json list = ok("cloudwatch_list_dashboards", {{"profile", "test"}, {"region", ""}});
  EXPECT_EQ(list["region"], "eu-west-1");
  // Sorting ignores case: beta and Beta both stand between Alpha and Cache, where byte order would
  // put beta last. A missing date or size becomes null and not 0.
  EXPECT_EQ(list["dashboards"].dump(),
            R"([{"name":"Alpha","lastModifiedMs":1768478400000,"size":2048},)"
            R"({"name":"beta","lastModifiedMs":1768478400500,"size":120},)"
            R"({"name":"Beta","lastModifiedMs":1768478340000,"size":5},)"
            R"({"name":"Cache","lastModifiedMs":null,"size":null}])");
  EXPECT_EQ(sent("ListDashboards")[0].dump(), "{}");

  Json alpha = ok("cloudwatch_get_dashboard", {{"profile", "test"}, {"region", ""}, {"name", "Alpha"}});
  EXPECT_EQ(alpha["name"], "Alpha");
  // The body is passed on as text, so the page has to parse it, as this test does.
  EXPECT_EQ(Json::parse(alpha["body"].get<std::string>())["widgets"].size(), 3u);
  Json cache = ok("cloudwatch_get_dashboard", {{"profile", "test"}, {"region", ""}, {"name", "Cache"}});
  EXPECT_EQ(cache.dump(), R"({"name":"Cache","body":"{}"})");
  // a name of 255 bytes is sent; AWS does not know it
  EXPECT_EQ(refused("cloudwatch_get_dashboard", {{"profile", "test"}, {"region", ""}, {"name", std::string(255, 'x')}}),
            "Could not read the CloudWatch dashboard. Check the profile, region and permissions.");
}

TEST_F(CloudWatchCommands, AlarmsSortedWithEveryKind) {
  Json list = ok("cloudwatch_list_alarms", {{"profile", "test"}, {"region", ""}});
  EXPECT_EQ(list["region"], "eu-west-1");
  // Case is ignored for accented letters too: ä and Ä count as equal and r before s decides, so
  // ärger precedes Ästhetik. Plain byte order would give the reverse, and would also put
  // Ästhetik's group of capitals ahead of the small letters.
  EXPECT_EQ(names_of(list["alarms"]),
            (std::vector<std::string>{"A-cpu", "a-cpu", "b-disk", "composite-web", "empty-math", "math-errors",
                                      "no-state", "odd-state", "p99-latency", "ärger", "Ästhetik"}));
  // Gives a null Json for a name that is not in the list, so the checks below fail instead of
  // reading another alarm.
  auto find = [&](const std::string& name) {
    for (const Json& a : list["alarms"]) {
      if (a["name"] == name) return a;
    }
    return Json();
  };
  // The milliseconds of the time survive; rounding to seconds would lose the 123.
  EXPECT_EQ(find("A-cpu")["updatedMs"], 1768478400123);
  EXPECT_EQ(find("a-cpu")["dimensions"].size(), 1u);
  EXPECT_EQ(find("p99-latency")["statistic"], "p99");
  EXPECT_TRUE(find("math-errors")["metricMath"].get<bool>());
  EXPECT_FALSE(find("empty-math")["metricMath"].get<bool>());
  // A state outside the usual three is passed on as text, while no-state below reads UNKNOWN. Code
  // that uses the state has to expect more than OK, ALARM and INSUFFICIENT_DATA.
  EXPECT_EQ(find("odd-state")["state"], "PENDING");
  EXPECT_FALSE(find("odd-state")["actionsEnabled"].get<bool>());
  // No threshold is null and not 0, since 0 is a real threshold.
  EXPECT_TRUE(find("odd-state")["threshold"].is_null());
  EXPECT_EQ(find("no-state")["state"], "UNKNOWN");
  EXPECT_EQ(find("no-state")["unit"], "Terabits/Second");
  EXPECT_EQ(find("composite-web")["rule"], R"(ALARM("A-cpu") OR ALARM("b-disk"))");
  EXPECT_TRUE(find("composite-web")["composite"].get<bool>());

  Json none = ok("cloudwatch_list_alarms", {{"profile", "empty"}, {"region", ""}});
  // An empty region still answers with all three fields, and the region is the one resolved from
  // the profile.
  EXPECT_EQ(none.dump(), R"({"region":"eu-north-1","alarms":[],"truncated":false})");
}

TEST_F(CloudWatchCommands, AlarmHistoryIsOnePageOfStateUpdates) {
  Json history = ok("cloudwatch_alarm_history", {{"profile", "test"}, {"region", ""}, {"name", "A-cpu"}});
  // As many entries as MaxRecords asks for in the request checked below.
  ASSERT_EQ(history.size(), 50u);
  EXPECT_EQ(history[0].dump(), R"j({"timestampMs":1768478400000,"summary":"Alarm updated from OK to ALARM (0)"})j");
  // The two missing values differ: no summary becomes an empty string, no time becomes null.
  EXPECT_EQ(history[1]["summary"], "");
  EXPECT_TRUE(history[2]["timestampMs"].is_null());
  EXPECT_EQ(sent("DescribeAlarmHistory").at(0).dump(),
            R"({"AlarmName":"A-cpu","HistoryItemType":"StateUpdate","MaxRecords":50})");
  const std::string accented = "Ärger-" + std::string(247, 'x');  // 255 bytes
  // An accented name is accepted, and an alarm without history gives an empty list and not a
  // refusal.
  EXPECT_EQ(ok("cloudwatch_alarm_history", {{"profile", "test"}, {"region", ""}, {"name", accented}}), Json::array());
}

TEST_F(CloudWatchCommands, MetricDataMergesPagesIntoSeries) {
  // Eight queries, each for another shape of answer. The one named hidden asks for no data, and
  // the last is an expression with its own period and label.
  Json queries = Json::array({metric_query("two", "TwoPages"), metric_query("nf", "NonFinite"),
                              metric_query("uneq", "Unequal"), metric_query("msg", "Message"),
                              metric_query("rep", "Repeat"), metric_query("empty", "Empty"),
                              metric_query("hidden", "Repeat", {{"returnData", false}}),
                              {{"id", "expr"}, {"expression", "SUM(METRICS())"}, {"period", 90}, {"label", "Sum"}}});
  Json data = ok("cloudwatch_get_metric_data", data_request(queries, 6 * 3'600'000));
  // No period was given for the whole request, so it follows from the six-hour range; the
  // expression's own 90 does not change it.
  EXPECT_EQ(data["periodSeconds"], 60);
  // Series follow the order of the queries, without hidden. Positions after it therefore shift:
  // expr is query 7 but series 6.
  EXPECT_EQ(names_of(data["series"], "id"),
            (std::vector<std::string>{"two", "nf", "uneq", "msg", "rep", "empty", "expr"}));
  // Returns the values and on the way checks that times strictly rise, which also rules out
  // doubled times. Starting from the smallest integer lets any first point pass.
  auto values = [](const Json& series) {
    std::vector<double> out;
    std::int64_t last = INT64_MIN;
    for (const Json& p : series["points"]) {
      EXPECT_GT(p["t"].get<std::int64_t>(), last);
      last = p["t"].get<std::int64_t>();
      out.push_back(p["v"].get<double>());
    }
    return out;
  };
  EXPECT_EQ(data["series"][0]["label"], "TwoPages");
  // Points from both pages end up in one series in time order.
  EXPECT_EQ(values(data["series"][0]), (std::vector<double>{0, 1, 2, 3}));
  // Two values remain: JSON has no form for infinity or NaN, so such points cannot be passed on.
  EXPECT_EQ(values(data["series"][1]), (std::vector<double>{1, 5}));
  EXPECT_EQ(values(data["series"][2]).size(), 9u);
  EXPECT_EQ(data["series"][3]["message"], std::string(200, 'm'));
  EXPECT_EQ(values(data["series"][4]), (std::vector<double>{0, 1, 2}));
  // A query without data keeps its series with no points, so a page can still show its label.
  EXPECT_EQ(data["series"][5]["points"], Json::array());
  EXPECT_EQ(data["series"][5]["label"], "Empty");
  EXPECT_TRUE(data["series"][5]["message"].is_null());
  EXPECT_EQ(data["series"][6]["label"], "Sum");

  const auto requests = sent("GetMetricData");
  // All eight queries travel together, so two pages mean two requests and not two for each query.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["NextToken"], "second");
  const Json& sent_queries = requests[0]["MetricDataQueries"];
  EXPECT_EQ(sent_queries.size(), 8u);
  // Index 6 is hidden here, unlike in the series above. It is still sent, because an expression
  // may use its data.
  EXPECT_FALSE(sent_queries[6]["ReturnData"].get<bool>());
  EXPECT_EQ(sent_queries[7]["Period"], 90);
  // The query named no statistic, so this is the default.
  EXPECT_EQ(sent_queries[0]["MetricStat"]["Stat"], "Average");
  // No scan order is asked for, so the rising times checked above do not rest on a request field.
  EXPECT_FALSE(requests[0].contains("ScanBy"));
}

TEST_F(CloudWatchCommands, MetricDataPeriodFollowsTheRange) {
  // Longer ranges get coarser periods, which keeps the number of points small: 1 hour at 60 s is
  // 60 points, 13 hours at 300 s is 156, and 200 days at 86400 s is 200.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{3'600'000, 60}, {13 * 3'600'000LL, 300},
                                                         {200 * 86'400'000LL, 86400}};
  for (const auto& [span, period] : cases) {
    Json data = ok("cloudwatch_get_metric_data", data_request(Json::array({metric_query("e", "Empty")}), span));
    EXPECT_EQ(data["periodSeconds"], period) << span;
  }
}

// The test notification answers with the desktop's verdict: done once shown, the reason as the
// command's failure when the desktop could not show it.
TEST_F(CloudWatchCommands, TestNotificationFailsWithTheDesktopsReason) {
  // Success has no value to return, so the answer is null.
  EXPECT_EQ(commands->ok("alarm_watch_test_notification"), Json(nullptr));
  // From here on the shell rejects notices with this reason, which the command must put into its
  // own sentence.
  commands->shell().fail_notify("no notification server is running");
  EXPECT_EQ(commands->refused("alarm_watch_test_notification"),
            "The test notification could not be shown: no notification server is running.");
  const auto notes = commands->shell().notifications();
  // The shell records the rejected attempt as well, so the count is 2 although one notice was
  // shown.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].title, "Calderix alarm notifications are on");
}
