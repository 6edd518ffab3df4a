/*
 * Supplies the steps the Lambda analysis commands run around their AWS calls: checking a time
 * range, choosing its data-point width, getting a configuration and wording a failure. The cache
 * loads a configuration at most once per freshness period for callers that come one after another,
 * and its mutex guards both the entries and the load count. Input errors leave as UserError, while
 * the error mappers only return a sentence for the caller to throw.
 */
#include "lambda/insights_services.hpp"

#include <fmt/format.h>

#include <cmath>

#include "aws/fault_text.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"

namespace calderix::lambda {

namespace {

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// In milliseconds: 5 minutes, 30 days and 455 days. They are compared with a strict ">", so a
// range of exactly 30 days is accepted.
constexpr std::int64_t kAheadMs = 300'000;
constexpr std::int64_t kMaxRangeMs = 2'592'000'000;
constexpr std::int64_t kMaxAgeMs = 39'312'000'000;

}  // namespace

const char kLambdaRangeTooOld[] = "CloudWatch keeps Lambda metrics for 455 days; choose a more recent range.";

Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The first matching test wins, so a refusal is reported as a missing permission even when its
// text also speaks of credentials. Words are searched in the lower-cased text, while codes are
// compared in their own letter case. The last sentence catches whatever is left without showing
// the service's own text.
std::string insights_error_text(std::string_view action, std::string_view permission, std::string_view code,
                                std::string_view full_text, aws::AwsErrorKind kind) {
  const std::string lower = ascii_lower(full_text);
  const aws::FailureClass by_code = aws::classify_code(code);
  if (by_code == aws::FailureClass::Refused || has(lower, "not authorized") || has(lower, "accessdenied")) {
    return fmt::format("This AWS profile lacks permission to {}. Grant {}.", action, permission);
  }
  const bool own_words = kind == aws::AwsErrorKind::Credentials &&
                         (has(lower, "credentials") || has(lower, "sso") || has(lower, "token has expired"));
  if (by_code == aws::FailureClass::SignedOut || own_words) {
    return aws::kNotAuthenticatedText;
  }
  if (has(code, "Throttl") || code == "LimitExceededException") {
    return fmt::format("CloudWatch is throttling requests to {}. Wait a moment and try again.", action);
  }
  if (code == "MalformedQueryException") return "CloudWatch Logs Insights rejected the query.";
  // The wording of action matters here: the filter-pattern sentence appears only when it contains
  // "search". "analyze cold starts" gets the general sentence for the same code.
  if (code == "InvalidParameterException" && has(action, "search")) {
    return "CloudWatch rejected the filter pattern. Check quotes, braces and operators.";
  }
  if (has(lower, "dispatch failure") || has(lower, "timed out")) {
    return fmt::format("Could not reach AWS to {}. Check your network connection.", action);
  }
  return fmt::format("Could not {}. Check the profile, region and permissions.", action);
}

std::string insights_sdk_error_text(std::string_view action, std::string_view permission, const aws::AwsError& error) {
  if (auto text = aws::common_failure_text(error, action)) return *text;
  return insights_error_text(action, permission, error.code(), error.full_text(), error.kind());
}

// The order also protects the arithmetic: once both times are positive and start is before end,
// their difference cannot overflow.
void check_insights_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms,
                               std::string_view too_old) {
  if (start_ms <= 0 || end_ms <= 0) throw UserError("Choose a start and end time.");
  if (start_ms >= end_ms) throw UserError("The start time must be before the end time.");
  if (end_ms > now_ms + kAheadMs) throw UserError("The end time cannot be in the future.");
  if (end_ms - start_ms > kMaxRangeMs) throw UserError("Choose a time range of 30 days or less.");
  if (now_ms - start_ms > kMaxAgeMs) throw UserError(std::string(too_old));
}

// Each branch keeps an accepted range to at most 120 periods, for example 2 hours at 60 s or 30
// days at 21600 s. Older starts get coarser widths, with steps at 15 and 63 days: a 24-hour range
// that began yesterday gets 900 s, the same length begun 70 days ago gets 3600 s.
std::int64_t insights_period_seconds(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms) {
  const std::int64_t range = end_ms - start_ms;
  const std::int64_t age = now_ms - start_ms;
  if (age < 1'296'000'000 && range <= 7'200'000) return 60;
  if (age < 5'443'200'000) {
    if (range <= 36'000'000) return 300;
    if (range <= 108'000'000) return 900;
    if (range <= 216'000'000) return 1800;
  }
  if (range <= 432'000'000) return 3600;
  if (range <= 1'296'000'000) return 10800;
  return 21600;
}

bool is_insights_region(std::string_view region) {
  if (region.empty() || region.size() > 32 || region.front() == '-' || region.back() == '-') return false;
  for (char c : region) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

Task<aws::LoadedConfig> InsightsConfigCache::get(std::string profile, std::string region, aws::ConfigLoader base) {
  profile = std::string(trim_whitespace(profile));
  region = std::string(trim_whitespace(region));
  if (auto sentence = aws::validate_profile_name(profile)) throw UserError(*sentence);
  if (!region.empty() && !is_insights_region(region)) throw UserError("Choose a valid AWS region.");
  // The key holds the region as asked for, so an empty region has its own entry, apart from the
  // region the profile resolves to.
  const auto key = std::make_pair(profile, region);
  {
    // This block ends before the load is awaited, since the coroutine may resume on another thread
    // and a mutex must be unlocked by the thread that locked it. Two callers that miss together
    // both load, and the later one replaces the entry.
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it != entries_.end() && clock_.steady_now() - it->second.first < kFreshFor) co_return it->second.second;
  }
  base.profile = profile;
  base.region = region;
  base.region_from_profile_only = false;
  aws::SdkConfig config = co_await base.load();
  if (config.region.empty()) throw UserError("This AWS profile has no default region. Choose a region first.");
  // This region may come from the profile and not from the argument, so it has to pass the same
  // test.
  if (!is_insights_region(config.region)) throw UserError("Choose a valid AWS region.");
  aws::LoadedConfig loaded{config, config.region};
  {
    std::lock_guard lock(mu_);
    // Freshness counts from the end of the load. A failed load or a refused region throws earlier,
    // so failures are not cached.
    entries_[key] = {clock_.steady_now(), loaded};
    ++loads_;
  }
  co_return loaded;
}

int InsightsConfigCache::loads() const {
  std::lock_guard lock(mu_);
  return loads_;
}

InsightsConfigCache& InsightsConfigCache::shared() {
  // A local static is built on first use, and the language makes that initialization thread-safe.
  static InsightsConfigCache cache;
  return cache;
}

}  // namespace calderix::lambda
