// Metric records from AWS answers: listed metrics, and GetMetricData pages merged into series.
#include "cloudwatch/metric_records.hpp"

#include <gtest/gtest.h>

#include "cloudwatch/metric_queries.hpp"
#include "core/codec/codec.hpp"

namespace metric_records_test {

using namespace calderix;
using namespace calderix::cloudwatch;

namespace {

// Sets what the series tests vary: the id, whether the query's data is returned, and the label.
// The namespace and metric name stay unset.
MetricQueryInput query(std::string id, bool return_data = true, std::optional<std::string> label = std::nullopt) {
  MetricQueryInput q;
  q.id = std::move(id);
  q.return_data = return_data;
  q.label = std::move(label);
  return q;
}

// Takes the results by value, so the caller's copy survives the move. Comparing the text also
// checks the field order and that whole values are written as 1.0.
std::string series_json(const std::vector<MetricQueryInput>& queries, MetricDataResults results) {
  return codec::to_compact(codec::write(metric_series_from_results(queries, std::move(results))));
}

}  // namespace

TEST(ListedMetrics, DropIncompleteMetricsAndDimensions) {
  // The first metric keeps one of its three dimensions, because the others lack a value or a name.
  // A metric without a namespace or a name is dropped whole, while one without dimensions stays
  // with an empty list.
  const Json page = Json::parse(R"({"Metrics":[
    {"Namespace":"AWS/EC2","MetricName":"CPU","Dimensions":[{"Name":"InstanceId","Value":"i-1"},{"Name":"NoValue"},{"Value":"no-name"}]},
    {"MetricName":"NoNamespace"},
    {"Namespace":"AWS/EC2"},
    {"Namespace":"Custom","MetricName":"Bare"}]})");
  std::vector<MetricSummary> out;
  collect_listed_metrics(page, out);
  EXPECT_EQ(codec::to_compact(codec::write(out)),
            R"([{"namespace":"AWS/EC2","metricName":"CPU","dimensions":[{"name":"InstanceId","value":"i-1"}]},)"
            R"({"namespace":"Custom","metricName":"Bare","dimensions":[]}])");
}

TEST(MetricDataPages, MergeIntoSortedSeries) {
  MetricDataResults results;
  // Newest first, as AWS sends them; a NaN and an infinity; ten times and nine values.
  gather_metric_data_page(Json::parse(R"({"MetricDataResults":[
    {"Id":"a","Label":"first","Timestamps":[300,240,180],"Values":[3,"NaN",1]},
    {"Id":"b","Timestamps":[1,2,3,4,5,6,7,8,9,10],"Values":[1,2,3,4,5,6,7,8,9]},
    {"Label":"no id","Timestamps":[1],"Values":[1]},
    {"Id":"c","Label":"","Timestamps":[60],"Values":["Infinity"],"Messages":[{"Code":"x","Value":"first"}]},
    {"Id":"skip","Timestamps":[60],"Values":[1]}]})"),
                          results);
  // Time 180 comes again with the value 9, but the 1 of the first page stays, as does the label
  // "first". Messages go the other way: the later one replaces "first". It is cut after 200
  // characters, not bytes: 199 times m plus the two-byte é stay whole and "tail" goes.
  gather_metric_data_page(Json::parse(R"({"MetricDataResults":[
    {"Id":"a","Label":"second","Timestamps":[180,120],"Values":[9,0.5]},
    {"Id":"c","Messages":[{"Code":"y","Value":")" + std::string(199, 'm') + "é" + R"(tail"}]}]})"),
                          results);
  // Ten times and nine values pair up to nine points; the time without a value is left out.
  EXPECT_EQ(results.at("b").points.size(), 9u);
  // The series come out in the order of the queries. "skip" has data but does not return it, so it
  // is absent, while "none" and "gone" have no results and still get an empty series. A label
  // comes from AWS, even when empty as for "c", then from the query, then from the id.
  const std::vector<MetricQueryInput> queries = {query("a"), query("b"), query("c"), query("skip", false),
                                                 query("none", true, "Nothing"), query("gone")};
  EXPECT_EQ(series_json(queries, results),
            R"([{"id":"a","label":"first","points":[{"t":120000,"v":0.5},{"t":180000,"v":1.0},{"t":300000,"v":3.0}],"message":null},)"
            R"({"id":"b","label":"b","points":[{"t":1000,"v":1.0},{"t":2000,"v":2.0},{"t":3000,"v":3.0},{"t":4000,"v":4.0},)"
            R"({"t":5000,"v":5.0},{"t":6000,"v":6.0},{"t":7000,"v":7.0},{"t":8000,"v":8.0},{"t":9000,"v":9.0}],"message":null},)"
            R"({"id":"c","label":"","points":[],"message":")" + std::string(199, 'm') + "é" + R"("},)"
            R"({"id":"none","label":"Nothing","points":[],"message":null},)"
            R"({"id":"gone","label":"gone","points":[],"message":null}])");
}

TEST(MetricDataPages, TimesInSecondsAndText) {
  MetricDataResults results;
  // Numbers are seconds with a fraction, text is an ISO time. A text that is no time and a number
  // too large for a millisecond count are dropped together with their values, 3 and 4.
  gather_metric_data_page(Json::parse(R"({"MetricDataResults":[{"Id":"a",
    "Timestamps":[1768478400.123,"2026-01-15T12:00:01.5Z","not a time",1e300],"Values":[1,2,3,4]}]})"),
                          results);
  const auto& points = results.at("a").points;
  // Stops here on a wrong count, as the indexing below would read past the end.
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].t, 1768478400123);
  EXPECT_EQ(points[1].t, 1768478401500);
}

}  // namespace metric_records_test
