// The analysis commands' shared pieces: error sentences, the time-range check and the period.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/insights_services.hpp"

namespace insights_services_test {

using namespace calderix;
using namespace calderix::lambda;
using aws::AwsErrorKind;

TEST(InsightsServices, ErrorTexts) {
  struct Case {
    std::string action, code, text;
    AwsErrorKind kind;
    std::string want;
  };
  // Shared by two rows below: a credentials failure without any code, and an ExpiredToken code
  // that arrives as an ordinary service error.
  const std::string signed_out =
      "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  // Codes are compared whole: UnauthorizedOperation is a permission problem, but with an X added
  // it falls through to the general sentence. The code alone does not decide either:
  // InvalidParameterException means a bad filter pattern in a log search, yet reads as a network
  // failure here when the text says the request timed out. The permission to grant is the one the
  // caller passes in.
  const std::vector<Case> cases = {
      {"load Lambda metrics", "AccessDeniedException", "", AwsErrorKind::Service,
       "This AWS profile lacks permission to load Lambda metrics. Grant cloudwatch:GetMetricData."},
      {"load Lambda metrics", "UnauthorizedOperation", "", AwsErrorKind::Service,
       "This AWS profile lacks permission to load Lambda metrics. Grant cloudwatch:GetMetricData."},
      {"load Lambda metrics", "UnauthorizedOperationX", "", AwsErrorKind::Service,
       "Could not load Lambda metrics. Check the profile, region and permissions."},
      {"load Lambda metrics", "", "Failed to load SSO credentials", AwsErrorKind::Credentials, signed_out},
      {"load Lambda metrics", "ExpiredToken", "", AwsErrorKind::Service, signed_out},
      {"load Lambda metrics", "LimitExceededException", "", AwsErrorKind::Service,
       "CloudWatch is throttling requests to load Lambda metrics. Wait a moment and try again."},
      {"analyze cold starts", "MalformedQueryException", "", AwsErrorKind::Service,
       "CloudWatch Logs Insights rejected the query."},
      {"search Lambda logs", "InvalidParameterException", "", AwsErrorKind::Service,
       "CloudWatch rejected the filter pattern. Check quotes, braces and operators."},
      {"load Lambda metrics", "InvalidParameterException", "request has timed out", AwsErrorKind::Service,
       "Could not reach AWS to load Lambda metrics. Check your network connection."},
      {"load Lambda metrics", "", "dispatch failure: refused", AwsErrorKind::DispatchFailure,
       "Could not reach AWS to load Lambda metrics. Check your network connection."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(insights_error_text(c.action, "cloudwatch:GetMetricData", c.code, c.text, c.kind), c.want) << c.code;
  }
}

TEST(InsightsServices, TimeRangeChecksInOrder) {
  const std::int64_t now = 1'800'000'000'000;
  const std::string old = "too old";
  // Turns the check into a value: "accepted" when nothing is thrown, else the sentence. The
  // too-old sentence is the caller's own, so a stand-alone text does for it here.
  auto verdict = [&](std::int64_t s, std::int64_t e) {
    try {
      check_insights_time_range(s, e, now, old);
      return std::string("accepted");
    } catch (const UserError& err) {
      return std::string(err.what());
    }
  };
  struct Case {
    std::int64_t start, end;
    std::string want;
  };
  const std::int64_t day = 86'400'000;
  // A start of 0 counts as not chosen. The end may lie 300'000 ms (5 minutes) ahead of now, and
  // one more millisecond is refused. The longest range is 2'592'000'000 ms, 30 days, and the
  // oldest start is 39'312'000'000 ms, 455 days, back; both limits are themselves accepted. The
  // last row is 40 days long and starts 500 days ago, so it breaks both rules and shows that the
  // length is checked first.
  const std::vector<Case> cases = {
      {0, now, "Choose a start and end time."},
      {now, now, "The start time must be before the end time."},
      {now - 1000, now + 300'000, "accepted"},
      {now - 1000, now + 300'001, "The end time cannot be in the future."},
      {now - 2'592'000'000, now, "accepted"},
      {now - 2'592'000'001, now, "Choose a time range of 30 days or less."},
      {now - 39'312'000'000, now - 39'312'000'000 + day, "accepted"},
      {now - 39'312'000'001, now - 39'312'000'001 + day, old},
      {now - 500 * day, now - 460 * day, "Choose a time range of 30 days or less."},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.start, c.end), c.want) << c.start << " " << c.end;
}

TEST(InsightsServices, PeriodForRange) {
  const std::int64_t now = 1'800'000'000'000;
  const std::int64_t hour = 3'600'000, day = 86'400'000;
  struct Case {
    std::int64_t start, end, want;
  };
  // Both the length of the range and the age of its start decide. Two hours at 60 seconds make 120
  // points, and one millisecond more moves to 300. No row gives more than 120 points: 20 hours at
  // 900 seconds are 80, 30 days at 21600 are 120. An hour that began 15 days ago still gets 300,
  // and one that began 63 days ago gets 3600, because of age alone.
  const std::vector<Case> cases = {
      {now - 2 * hour, now, 60},
      {now - 2 * hour - 1, now, 300},
      {now - 15 * day, now - 15 * day + hour, 300},
      {now - 63 * day, now - 63 * day + hour, 3600},
      {now - 3 * day, now, 3600},
      {now - 30 * day, now, 21600},
      {now - 20 * hour, now, 900},
      {now - 50 * hour, now, 1800},
  };
  for (const auto& c : cases) EXPECT_EQ(insights_period_seconds(c.start, c.end, now), c.want) << now - c.start;
}

TEST(InsightsServices, Regions) {
  for (std::string r : {"eu-west-1", "a"}) EXPECT_TRUE(is_insights_region(r)) << r;
  // Hyphens may stand only between other characters, and 33 characters are too many. The vector
  // type is spelled out because a brace list mixing literals with a std::string has no single
  // element type to deduce.
  for (const std::string& r : std::vector<std::string>{"", "EU-west-1", "eu_west", "-eu", "eu-", "eu.west", std::string(33, 'a')}) {
    EXPECT_FALSE(is_insights_region(r)) << r;
  }
}

}  // namespace insights_services_test
