// The insights answer built from tallies of small fixture objects: exact summary percentiles,
// the evenly spaced timeline, group rows with histogram percentiles, the request lists and the
// percentiles past the sample cap.
#include <gtest/gtest.h>

#include "alb/log_insights.hpp"
#include "alb/log_object.hpp"
#include "core/codec/codec.hpp"

namespace log_insights_test {

using namespace calderix;
using namespace calderix::alb;

namespace {

constexpr std::int64_t kInsightsStart = 1714564800000;  // 2024-05-01T12:00:00Z
constexpr std::int64_t kInsightsEnd = kInsightsStart + 600000;   // ten minutes

// One entry `second` seconds into the window, so 75 gives 12:01:15. The other two processing times
// are 0, which makes total_s the whole latency, and "-1" leaves the entry without one. Clients
// come from second % 5, so there are at most five.
std::string insights_line(int second, const std::string& total_s, const std::string& elb = "200", const std::string& target = "200",
                 const std::string& request = "GET /cart?id=7&page=2#top HTTP/1.1") {
  char when[40];
  std::snprintf(when, sizeof when, "2024-05-01T12:%02d:%02d.000Z", second / 60, second % 60);
  return std::string("https ") + when + " app/web/1 10.0.0." + std::to_string(second % 5) + ":52000 10.0.1.9:8080 0 " +
         total_s + " 0 " + elb + " " + target + " 120 4500 \"" + request + "\" \"curl/8.0\" - - " +
         "arn:aws:elasticloadbalancing:eu-west-1:1:targetgroup/web-tg/73 \"Root=1\" \"shop.example.com\"\n";
}

// The bucket width must equal the one from_text gives the object, or tally and timeline would
// disagree on where buckets start.
AlbLogMeta insights_meta() {
  AlbLogMeta m;
  m.window_start = kInsightsStart;
  m.window_end = kInsightsEnd;
  m.bucket_ms = 10000;
  m.bucket = "logs";
  return m;
}

// Takes the text through object, merge and build in turn, without gzip or S3.
AlbLogInsights from_text(const std::string& text) {
  AccessLogObject object(kInsightsStart, kInsightsEnd, 10000);
  object.feed_text(text);
  AlbLogTally running;
  running.merge(object.finish());
  return build_alb_log_insights(std::move(running), insights_meta());
}

}  // namespace

TEST(AlbInsights, EmptyWindow) {
  const AlbLogInsights a = from_text("");
  EXPECT_EQ(a.timeline.size(), 61u);  // ten minutes of 10 s buckets, the last at the window's end
  EXPECT_EQ(a.timeline.back().t, kInsightsEnd);
  // A bucket without requests has no percentile, rather than one of 0.
  EXPECT_FALSE(a.timeline[3].p50);
  const Json j = codec::write(a);
  EXPECT_EQ(j["summary"]["latency"].dump(), R"({"avg":null,"p50":null,"p95":null,"p99":null,"max":null})");
  EXPECT_TRUE(j["groups"]["routes"].empty());
  EXPECT_TRUE(j["meta"]["coveredFrom"].is_null());
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // The answer's keys are compared in order, so moving a field in the written form shows up here.
  EXPECT_EQ(keys, (std::vector<std::string>{"summary", "timeline", "groups", "slowest", "recentErrors", "meta"}));
}

TEST(AlbInsights, SummaryTimelineGroupsAndRows) {
  // Totals of 1, 2, 3 and 4 ms, one 100 ms request on its own route, and errors at three times.
  const std::string text = insights_line(1, "0.001") + insights_line(2, "0.002") + insights_line(3, "0.003") + insights_line(4, "0.004") +
                           insights_line(30, "0.100", "200", "200", "GET /slow/123 HTTP/1.1") +
                           insights_line(40, "-1", "503", "-", "POST /pay HTTP/1.1") + insights_line(50, "0.005", "502", "502") +
                           insights_line(45, "-1", "504", "-");
  const AlbLogInsights a = from_text(text);
  const LatencyStats& l = a.summary.latency;
  EXPECT_EQ(a.summary.requests, 8u);
  EXPECT_DOUBLE_EQ(*l.p50, 3);  // samples 1, 2, 3, 4, 5, 100: ceil(0.5 × 6) = 3
  // ceil(0.95 × 6) = 6, the last of the six samples.
  EXPECT_DOUBLE_EQ(*l.p95, 100);
  EXPECT_DOUBLE_EQ(*l.max, 100);
  EXPECT_NEAR(*l.avg, 115.0 / 6, 1e-9);
  // The 503 and the 504 have no target status, so the load balancer made them itself. The 502 came
  // from the target and is not counted.
  EXPECT_EQ(a.summary.elb_errors, 2u);
  // Seconds 1 to 4 give four clients; 30, 40, 45 and 50 all leave remainder 0 and share the fifth.
  EXPECT_EQ(a.summary.unique_clients, 5u);

  ASSERT_EQ(a.timeline.size(), 61u);
  EXPECT_EQ(a.timeline[0].status2xx, 4u);
  EXPECT_EQ(a.timeline[4].status5xx, 2u);  // 40 and 45 s

  const AlbGroupRow* slow = nullptr;
  for (const auto& r : a.groups.routes)
    if (r.key == "GET /slow/:id") slow = &r;
  ASSERT_TRUE(slow);
  EXPECT_DOUBLE_EQ(*slow->latency.avg, 100);
  EXPECT_DOUBLE_EQ(*slow->latency.max, 100);
  // Group percentiles come from histogram bins about 1% wide, hence 99.96 for a true 100, while
  // the average and maximum above are exact.
  EXPECT_NEAR(*slow->latency.p50, 99.96, 0.01);  // bin 1157
  // With one entry, each percentile falls in the same bin.
  EXPECT_EQ(slow->latency.p99, slow->latency.p50);
  EXPECT_DOUBLE_EQ(slow->share, 1.0 / 8);
  EXPECT_EQ(a.groups.routes[0].key, "GET /cart");  // busiest first
  const auto& pay = a.groups.routes;
  const auto it = std::find_if(pay.begin(), pay.end(), [](const AlbGroupRow& r) { return r.key == "POST /pay"; });
  ASSERT_NE(it, pay.end());
  EXPECT_FALSE(it->latency.avg);  // its only entry has no latency

  // The 503, 502 and 504 are the errors; the list orders them by time, not by their place in the
  // text.
  ASSERT_EQ(a.recent_errors.size(), 3u);
  EXPECT_EQ(a.recent_errors[0].time, kInsightsStart + 50000);  // newest first
  EXPECT_EQ(a.recent_errors[1].time, kInsightsStart + 45000);
  EXPECT_FALSE(a.recent_errors[1].total_ms);
  EXPECT_EQ(a.slowest[0].total_ms, 100);
  EXPECT_EQ(a.slowest[1].url, "/cart?id=\u2026&page=\u2026");  // values masked, fragment dropped
  const Json row = codec::write(a.recent_errors[1]);
  EXPECT_TRUE(row["target"].is_string());
  // The entry names a target but has "-" for its status, so one is a string and the other null.
  EXPECT_TRUE(row["targetStatus"].is_null());
}

TEST(AlbInsights, SampleCapFallsBackToTheHistogram) {
  // Filled by hand with no samples at all: the mark is what sends the percentiles to the
  // histogram.
  AlbLogTally capped;
  capped.latency_count = 4;
  capped.latency_sum = 10;
  capped.latency_max = 4;
  capped.samples_capped = true;
  for (double ms : {1.0, 2.0, 3.0, 4.0}) capped.latency_histogram.add(latency_bin(ms));
  const AlbLogInsights a = build_alb_log_insights(std::move(capped), insights_meta());
  EXPECT_DOUBLE_EQ(*a.summary.latency.avg, 2.5);  // exact
  EXPECT_DOUBLE_EQ(*a.summary.latency.max, 4);    // exact
  EXPECT_NEAR(*a.summary.latency.p50, 2, 0.02);   // from the 1% bins
  EXPECT_NEAR(*a.summary.latency.p99, 4, 0.04);

  // Merging stops keeping samples at the cap and marks the tally.
  AlbLogTally running;
  // One place is left below the cap, so merging two samples keeps one and sets the mark.
  running.latency_samples.resize(kMaxLatencySamples - 1);
  AlbLogTally object;
  object.latency_samples = {1, 2};
  running.merge(std::move(object));
  EXPECT_EQ(running.latency_samples.size(), kMaxLatencySamples);
  EXPECT_TRUE(running.samples_capped);
}

TEST(AlbInsights, HistogramQuantiles) {
  LatencyHistogram h;
  // An empty histogram gives no value, even for a valid quantile.
  EXPECT_FALSE(histogram_quantiles(h, {0.5})[0]);
  h.add(0, 1);
  h.add(1157, 3);
  // Four entries: one in bin 0, three in bin 1157. 0.25 × 4 = 1 still falls on the first, while
  // 0.26 × 4 = 1.04 rounds up to the second and so to the higher bin.
  const auto q = histogram_quantiles(h, {0.0, 0.25, 0.26, 1.0});
  EXPECT_EQ(q[0], 0.0);
  EXPECT_EQ(q[1], 0.0);
  EXPECT_NEAR(*q[2], 99.96, 0.01);
  EXPECT_NEAR(*q[3], 99.96, 0.01);
}

TEST(AlbInsights, MergedHistogramsKeepTheirBins) {
  LatencyHistogram a, b;
  for (std::uint16_t bin : {10, 20, 30}) a.add(bin, 1);
  for (std::uint16_t bin : {5, 20, 40}) b.add(bin, 2);
  a.merge(b);
  // Bins stay sorted after a merge, and the shared bin 20 appears once with 1 + 2 = 3.
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> want = {{5, 2}, {10, 1}, {20, 3}, {30, 1}, {40, 2}};
  EXPECT_EQ(a.bins(), want);
}

}  // namespace log_insights_test
