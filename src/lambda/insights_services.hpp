// What the Lambda analysis commands (metrics, summaries, cold starts, log search) share: the
// configuration cache of a profile and region (300 s), their one error mapper, the time-range
// check and the CloudWatch period chosen for a range.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "aws/aws_error.hpp"
#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::lambda {

// The sentence for a failed call of the analysis commands; final, never passed on. The words
// of the full text decide sign-in only for our own credential-loading errors (kind Credentials).
std::string insights_error_text(std::string_view action, std::string_view permission, std::string_view code,
                                std::string_view full_text, aws::AwsErrorKind kind = aws::AwsErrorKind::Service);
std::string insights_sdk_error_text(std::string_view action, std::string_view permission, const aws::AwsError& error);

// The too-old sentence of the commands that read a Lambda function's data.
extern const char kLambdaRangeTooOld[];

// A figure for the page: a number that is not finite is written as null.
Json finite_or_null(double value);

// Throws the UserError of the first failing test: times set, start before end, end at most
// five minutes ahead, at most 30 days long, start at most 455 days back (too_old).
void check_insights_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms,
                               std::string_view too_old);

// The width of one data point for an accepted range.
std::int64_t insights_period_seconds(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms);

// Lower-case letters, digits and "-", 1 to 32 bytes, not starting or ending with "-".
bool is_insights_region(std::string_view region);

// Profile configurations by (profile, region) as given, trimmed; fresh for 300 whole seconds
// on the clock's monotonic time. The lock is never held while a configuration loads.
class InsightsConfigCache {
 public:
  static constexpr std::chrono::seconds kFreshFor{300};

  explicit InsightsConfigCache(const Clock& clock = system_clock()) : clock_(clock) {}

  // Throws UserError with the sentence of a refused profile or region.
  Task<aws::LoadedConfig> get(std::string profile, std::string region, aws::ConfigLoader base);
  // How many configurations were loaded (not taken from the cache); for tests.
  int loads() const;

  // The one cache of the process.
  static InsightsConfigCache& shared();

 private:
  const Clock& clock_;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::pair<std::chrono::steady_clock::time_point, aws::LoadedConfig>>
      entries_;
  int loads_ = 0;
};

}  // namespace calderix::lambda
