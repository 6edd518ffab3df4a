// Alarm records from DescribeAlarms answers, alarm name batches and the name order of lists.
#include "cloudwatch/alarm_records.hpp"

#include <gtest/gtest.h>

#include "core/codec/codec.hpp"

namespace alarm_records_test {

using namespace calderix;
using namespace calderix::cloudwatch;

namespace {

// Feeds JSON in the shape of CloudWatch's answers to the conversion functions and checks the
// records that come out. Most results are compared as compact JSON text, which fixes field names,
// their order and the difference between null, an empty string and an empty list. The batching and
// sorting tests work on alarm names alone. Malformed page text would make the parser throw and
// fail the test.
std::string alarms_json(const char* page) {
  std::vector<AlarmSummary> out;
  append_alarm_summaries(Json::parse(page), out);
  return codec::to_compact(codec::write(out));
}

}  // namespace

TEST(AlarmRecords, MetricAlarmWithEveryField) {
  // The timestamp is in seconds and is cut, not rounded, to milliseconds: 1768478400.1239 becomes
  // 1768478400123. The dimension without a Value is left out of the result.
  EXPECT_EQ(alarms_json(R"({"MetricAlarms":[{"AlarmName":"cpu","AlarmArn":"arn:a","StateValue":"ALARM",
      "StateReason":"r","StateUpdatedTimestamp":1768478400.1239,"AlarmDescription":"d","ActionsEnabled":true,
      "AlarmActions":["arn:sns"],"Namespace":"AWS/EC2","MetricName":"CPU",
      "Dimensions":[{"Name":"InstanceId","Value":"i-1"},{"Name":"NoValue"}],"Statistic":"Average","Period":300,
      "EvaluationPeriods":3,"DatapointsToAlarm":2,"Threshold":80.5,"ComparisonOperator":"GreaterThanThreshold",
      "Unit":"Bytes/Second"}]})"),
            R"([{"name":"cpu","arn":"arn:a","composite":false,"state":"ALARM","reason":"r","updatedMs":1768478400123,)"
            R"("description":"d","actionsEnabled":true,"alarmActions":["arn:sns"],"namespace":"AWS/EC2","metricName":"CPU",)"
            R"("dimensions":[{"name":"InstanceId","value":"i-1"}],"statistic":"Average","period":300,"evaluationPeriods":3,)"
            R"("datapointsToAlarm":2,"threshold":80.5,"comparison":"GreaterThanThreshold","unit":"Bytes/Second",)"
            R"("metricMath":false,"rule":null}])");
}

TEST(AlarmRecords, KindsAndAbsentValues) {
  // The composite case needs raw strings with the delimiter j: its rule ends in a parenthesis
  // followed by a quote, which would close a plain raw string early.
  struct Case {
    const char* page;
    const char* expected;
  };
  // Every key is written even when the page lacks it. A missing reason becomes an empty string,
  // missing lists become [], missing ActionsEnabled becomes false and a missing state becomes
  // UNKNOWN, while a state that is present but unfamiliar is kept. Only a Metrics list with
  // entries sets metricMath.
  const Case cases[] = {
      // composite: metric fields null, empty dimensions, its rule
      {R"j({"CompositeAlarms":[{"AlarmName":"web","StateValue":"OK","AlarmRule":"ALARM(a)","ActionsEnabled":false}]})j",
       R"([{"name":"web","arn":null,"composite":true,"state":"OK","reason":"","updatedMs":null,"description":null,)"
       R"("actionsEnabled":false,"alarmActions":[],"namespace":null,"metricName":null,"dimensions":[],"statistic":null,)"
       R"("period":null,"evaluationPeriods":null,"datapointsToAlarm":null,"threshold":null,"comparison":null,"unit":null,)"
       R"j("metricMath":false,"rule":"ALARM(a)"}])j"},
      // metric math, extended statistic, an unknown state, a threshold that is not finite
      {R"({"MetricAlarms":[{"AlarmName":"m","StateValue":"PENDING","Metrics":[{"Id":"e1"}],"ExtendedStatistic":"p99",)"
       R"("Threshold":"NaN"}]})",
       R"([{"name":"m","arn":null,"composite":false,"state":"PENDING","reason":"","updatedMs":null,"description":null,)"
       R"("actionsEnabled":false,"alarmActions":[],"namespace":null,"metricName":null,"dimensions":[],"statistic":"p99",)"
       R"("period":null,"evaluationPeriods":null,"datapointsToAlarm":null,"threshold":null,"comparison":null,"unit":null,)"
       R"("metricMath":true,"rule":null}])"},
      // no state, an empty Metrics list, no name (left out)
      {R"({"MetricAlarms":[{"AlarmName":"n","Metrics":[]},{"StateValue":"ALARM"}]})",
       R"([{"name":"n","arn":null,"composite":false,"state":"UNKNOWN","reason":"","updatedMs":null,"description":null,)"
       R"("actionsEnabled":false,"alarmActions":[],"namespace":null,"metricName":null,"dimensions":[],"statistic":null,)"
       R"("period":null,"evaluationPeriods":null,"datapointsToAlarm":null,"threshold":null,"comparison":null,"unit":null,)"
       R"("metricMath":false,"rule":null}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(alarms_json(c.page), c.expected);
}

TEST(AlarmRecords, MetricAlarmsComeBeforeCompositesOfTheSamePage) {
  std::vector<AlarmSummary> out;
  // The page names the composite alarm first, so the expected order can only come from the
  // conversion putting metric alarms ahead.
  append_alarm_summaries(Json::parse(R"({"CompositeAlarms":[{"AlarmName":"c"}],"MetricAlarms":[{"AlarmName":"m"}]})"),
                         out);
  // The size is asserted so that the indexing below cannot run past the end.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "m");
  EXPECT_EQ(out[1].name, "c");
}

TEST(AlarmNameChunks, CutsInOrder) {
  // Each case pairs a number of names with the expected batch sizes: 250 names give 100, 100 and
  // 50. No names give no batch at all, and exactly 100 leave no empty batch behind. DescribeAlarms
  // accepts at most 100 names per request.
  const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
      {0, {}}, {1, {1}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
  for (const auto& [count, sizes] : cases) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("n" + std::to_string(i));
    const auto chunks = alarm_name_chunks(names, 100);
    std::vector<std::size_t> got;
    for (const auto& c : chunks) got.push_back(c.size());
    EXPECT_EQ(got, sizes) << count;
    // A second batch exists only above 100 names. Names count from n0, so it has to begin with
    // n100; the sizes alone would not show a skipped or repeated name.
    if (count > 100) {
      EXPECT_EQ(chunks[1][0], "n100");
    }
  }
}

TEST(AlarmNames, SortCaseInsensitivelyAndStably) {
  // Names that differ only in case keep their given order: "A", "a" and "a", "A" both stay as they
  // are. In the Unicode case r comes before s once both first letters are folded, whereas plain
  // byte order would put the capital Ä first.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"b", "A", "a"}, {"A", "a", "b"}},
      {{"a", "A"}, {"a", "A"}},
      {{"Cache", "beta", "Alpha", "Beta"}, {"Alpha", "beta", "Beta", "Cache"}},
      // full Unicode lower-casing: Ä folds to ä, so "Ästhetik" sorts after "ärger"
      {{"Ästhetik", "ärger", "zeta"}, {"zeta", "ärger", "Ästhetik"}},
      {{"ab", "a"}, {"a", "ab"}},
  };
  for (const auto& [given, sorted] : cases) {
    std::vector<AlarmSummary> alarms;
    // Only the name is set, since the sort is checked by name alone.
    for (const auto& n : given) alarms.push_back(AlarmSummary{.name = n});
    sort_alarms_by_name(alarms);
    std::vector<std::string> got;
    for (const auto& a : alarms) got.push_back(a.name);
    EXPECT_EQ(got, sorted);
  }
}

TEST(AlarmHistory, EntriesKeepOrderAndMissingValues) {
  // Seconds become milliseconds, so 1768478400 gives 1768478400000. An entry lacking a field is
  // kept: a missing time becomes null, a missing summary an empty string. The item type is not
  // carried into the result.
  const auto entries = alarm_history_entries(Json::parse(
      R"([{"Timestamp":1768478400,"HistorySummary":"s1","HistoryItemType":"StateUpdate"},{"Timestamp":1768478340},)"
      R"({"HistorySummary":"s3"}])"));
  EXPECT_EQ(codec::to_compact(codec::write(entries)),
            R"([{"timestampMs":1768478400000,"summary":"s1"},{"timestampMs":1768478340000,"summary":""},)"
            R"({"timestampMs":null,"summary":"s3"}])");
}

}  // namespace alarm_records_test
