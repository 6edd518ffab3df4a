// The request half of the access-log analysis: the ARN check, the order of the checks, the window
// on an injected clock, the day prefixes and StartAfter, file names, the choice and bucket widths.
#include <gtest/gtest.h>

#include "alb/log_request.hpp"
#include "core/errors.hpp"

namespace log_request_test {

using namespace calderix;
using namespace calderix::alb;

namespace {

const std::string kArn = "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/my-service/0123456789abcdef";
constexpr std::int64_t kNow = 1714564800000;  // 2024-05-01T12:00:00Z

// Runs the check with the clock fixed at `now`, so a window edge can be tested to the millisecond.
// The answer is the UserError's sentence, or an empty string when the request is accepted; an
// exception of another type escapes and fails the test.
std::string refusal(const InsightsRequest& r, std::int64_t now = kNow) {
  ManualClock clock{std::chrono::system_clock::time_point{std::chrono::milliseconds{now}}};
  try {
    check_insights_request(r, clock);
    return "";
  } catch (const UserError& e) {
    return e.what();
  }
}

// Dereferences the optional unchecked, so it relies on kArn being accepted, which the first case
// of ArnCheck tests.
LoadBalancerArnParts arn() { return *parse_load_balancer_arn(kArn); }

}  // namespace

TEST(AlbRequest, ArnCheck) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {kArn, true},
      {"arn:aws-cn:elasticloadbalancing:cn-north-1:123456789012:loadbalancer/app/a/1", true},
      {"arn:aws-us-gov:elasticloadbalancing:us-gov-west-1:123456789012:loadbalancer/net/n/ABCDEF", true},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/a/1/extra", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/" + std::string(33, 'a') + "/1", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/" + std::string(32, 'a') + "/1", true},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/a/12g", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:12345678901:loadbalancer/app/a/1", false},
      {"arn:aws:elasticloadbalancing:EU-west-1:123456789012:loadbalancer/app/a/1", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:targetgroup/app/a/1", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/alb/a/1", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012", false},
      {"arn:gcp:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/a/1", false},
      {"arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/a_b/1", false},
  };
  // Most refused texts differ from an accepted one in a single part, so a failure points to one
  // rule: a name of 33 characters against 32, an account of 11 digits, a "g" in the hex id, an
  // underscore in the name.
  for (const auto& c : cases) EXPECT_EQ(parse_load_balancer_arn(c.text).has_value(), c.ok) << c.text;
  const auto parts = arn();
  EXPECT_EQ(parts.region, "eu-west-1");
  EXPECT_EQ(parts.account, "123456789012");
  EXPECT_EQ(parts.type, "app");
  // The slashes after "loadbalancer/" become dots, the form in which log file names carry the load
  // balancer.
  EXPECT_EQ(parts.log_file_id, "app.my-service.0123456789abcdef");
  // The added characters are themselves hex digits, so only length can refuse this text.
  EXPECT_FALSE(parse_load_balancer_arn(kArn + std::string(600, 'a')));
}

TEST(AlbRequest, ChecksInOrderAndWindowEdges) {
  // A well-formed ARN of the wrong type: paired with a bad request id, it shows which of the two
  // checks speaks first.
  const std::string nlb = "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/net/n/1";
  const std::string range = "Choose a time range between 5 minutes and 7 days.";
  // One hour back, a window that passes, so the rows using it are decided by the other checks.
  const std::int64_t s = kNow - 3600000;
  const struct {
    InsightsRequest request;
    std::string sentence;
  } cases[] = {
      {{"nonsense", "bad id!", s, kNow}, "Choose a valid load balancer."},
      {{nlb, "bad id!", s, kNow}, "Invalid request."},  // the request id is tested before the type
      {{nlb, "", s, kNow}, "Invalid request."},
      {{kArn, std::string(65, 'a'), s, kNow}, "Invalid request."},
      {{nlb, "r-1", s, kNow}, "Log insights read Application Load Balancer logs. Network and Gateway Load Balancer logs use a different format."},
      {{kArn, std::string(64, 'a'), s, kNow}, ""},
      {{kArn, "r-1", kNow - 300000, kNow}, ""},
      {{kArn, "r-1", kNow - 299999, kNow}, range},
      {{kArn, "r-1", kNow - 604800000, kNow}, ""},
      {{kArn, "r-1", kNow - 604800001, kNow}, range},
      {{kArn, "r-1", 0, 300000}, range},
      {{kArn, "r-1", kNow, kNow + 300000}, ""},
      {{kArn, "r-1", kNow + 1, kNow + 300001}, range},
      {{kArn, "r-1", INT64_MIN, INT64_MAX}, range},
      {{kArn, "r-1", kNow, INT64_MIN}, range},
  };
  // 300000 ms is 5 minutes and 604800000 ms is 7 days; both are accepted, and one millisecond less
  // or more is refused. The window from 0 to 300000 has a good length but lies too far in the
  // past. With the INT64 extremes, end minus start does not fit in 64 bits, and the answer must
  // still be the range sentence.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.request), c.sentence) << c.request.arn << " " << c.request.request_id << " " << c.request.start_ms;
}

TEST(AlbRequest, DaysPrefixesAndStartAfter) {
  // 23:58 to 00:05 UTC, and the 5 minutes a file may end after the window: two days.
  const std::int64_t start = 1714607880000;  // 2024-05-01T23:58:00Z
  const auto days = utc_days_between(start, start + 420000 + 300000);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[1], (CivilDate{2024, 5, 2}));
  // Thirty days would touch 31 dates, but the list stops at 9. That is the most a valid request
  // needs: 7 days from 23:58 plus the 5 minutes end at 00:03 on the ninth date.
  EXPECT_EQ(utc_days_between(kNow, kNow + 30LL * 86400000).size(), 9u);

  const std::string day1 = day_log_prefix("logs", arn(), days[0]);
  // The prefix runs on into the file name up to the underscore before the time, so a time can be
  // appended directly.
  EXPECT_EQ(day1,
            "logs/AWSLogs/123456789012/elasticloadbalancing/eu-west-1/2024/05/01/"
            "123456789012_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef_");
  // An empty bucket prefix must not leave a leading slash; rfind from position 0 is a starts-with
  // test.
  EXPECT_EQ(day_log_prefix("", arn(), days[1]).rfind("AWSLogs/123456789012/elasticloadbalancing/eu-west-1/2024/05/02/", 0), 0u);
  // 23:58:59.999 gives T2358Z. Real keys go on after the "Z", so they sort after this one and a
  // file ending in that same minute is still listed.
  EXPECT_EQ(first_day_start_after(day1, start + 59999), day1 + "20240501T2358Z");  // seconds dropped
}

TEST(AlbRequest, LogFileNames) {
  const std::string good = "123456789012_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef_20240501T1205Z_10.0.0.1_abc.log.gz";
  const struct {
    std::string key;
    std::optional<std::int64_t> end;
  } cases[] = {
      {"logs/AWSLogs/x/" + good, kNow + 300000},
      {good, kNow + 300000},
      {"123456789012_elasticloadbalancing_eu-west-1_app.other.0123456789abcdef_20240501T1205Z_1_a.log.gz", std::nullopt},
      {"999999999999_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef_20240501T1205Z_1_a.log.gz", std::nullopt},
      {"123456789012_elasticloadbalancing_us-east-1_app.my-service.0123456789abcdef_20240501T1205Z_1_a.log.gz", std::nullopt},
      {good.substr(0, good.size() - 3), std::nullopt},  // ".log" only
      {"123456789012_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef_20240501T2460Z_1_a.log.gz", std::nullopt},
      {"123456789012_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef_20240231T1205Z_1_a.log.gz", std::nullopt},
      {"123456789012_elasticloadbalancing_eu-west-1_app.my-service.0123456789abcdef.log.gz", std::nullopt},
  };
  // Folders before the last slash don't matter, but account, region, load balancer id, ending and
  // a real calendar time do: 24:60 and 31 February give no end time.
  for (const auto& c : cases) EXPECT_EQ(log_file_end_time(c.key, arn()), c.end) << c.key;
}

TEST(AlbRequest, ChoiceOfFiles) {
  std::vector<AccessLogFile> many;
  // Oldest first and 1 KiB each, so the count decides the cut and not the size.
  for (int i = 0; i < 601; ++i) many.push_back({"k" + std::to_string(i), 1024, kNow + i * 60000LL});
  FileChoice choice = choose_files(many);
  EXPECT_EQ(choice.files.size(), 600u);
  EXPECT_EQ(choice.matched, 601u);
  EXPECT_TRUE(choice.truncated);
  EXPECT_EQ(choice.files.front().end_ms, kNow + 600 * 60000LL);
  // k0 is dropped, so the oldest file kept is k1, which ends at kNow + 60000.
  EXPECT_EQ(choice.covered_from, kNow + 60000 - 300000);  // the 600th newest, less 5 minutes

  // Two files are far below the count limit; here the total size makes the cut, and the newer file
  // wins although it is listed last.
  FileChoice big = choose_files({{"old", 10, kNow}, {"new", 300ull << 20, kNow + 60000}});
  ASSERT_EQ(big.files.size(), 1u);
  EXPECT_EQ(big.files[0].key, "new");
  EXPECT_TRUE(big.truncated);

  // Equal end times are ordered by key, so the choice doesn't depend on the order of the listing.
  FileChoice ties = choose_files({{"b", 1, kNow}, {"a", 1, kNow}});
  EXPECT_EQ(ties.files[0].key, "a");
  EXPECT_FALSE(ties.truncated);
  // Set only when files were left out; without a cut there is no later start to report.
  EXPECT_FALSE(ties.covered_from);
  EXPECT_TRUE(choose_files({}).files.empty());
}

TEST(AlbRequest, BucketWidths) {
  const struct {
    std::int64_t window, width;
  } cases[] = {{300000, 10000}, {1200000, 10000}, {1210000, 15000}, {21600000, 300000}, {604800000, 7200000},
               {36299999, 300000}, {36300000, 600000}};
  // The widths fit a limit of 120 whole buckets: 1200000 / 10000 is 120 and stays, 1210000 / 10000
  // is 121 and moves up to 15000. The division drops the remainder, so 36299999 / 300000 still
  // counts as 120, while 36300000 gives 121 and takes 600000.
  for (const auto& c : cases) EXPECT_EQ(timeline_bucket_ms(c.window), c.width) << c.window;
}

}  // namespace log_request_test
