/*
 * Sorts a failed attempt's AwsError into the answers a retrying caller needs: whether to repeat
 * it, whether it may have taken effect, and how long to wait. Codes and HTTP statuses count only
 * for Service errors. outcome_unknown builds on proves_not_acted_on, which builds on the
 * throttling, skew and expiry checks, so a code added to one of those sets shifts several answers
 * at once.
 */
#include "aws/http/retry.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace calderix::aws {

namespace {
const std::set<std::string, std::less<>> kThrottling = {
    "Throttling", "ThrottlingException", "ThrottledException", "RequestThrottledException", "TooManyRequestsException",
    "ProvisionedThroughputExceededException", "TransactionInProgressException", "RequestLimitExceeded",
    "BandwidthLimitExceeded", "LimitExceededException", "RequestThrottled", "SlowDown", "PriorRequestNotComplete",
    "EC2ThrottledException"};
const std::set<std::string, std::less<>> kTransient = {"RequestTimeout", "RequestTimeoutException",
                                                        "InternalError", "IDPCommunicationError"};
// RequestExpired is also in kExpired, so such an error passes both the skew and the expiry check.
const std::set<std::string, std::less<>> kSkew = {"RequestTimeTooSkewed", "RequestExpired", "InvalidSignatureException",
                                                   "SignatureDoesNotMatch", "AuthFailure", "RequestInTheFuture"};
const std::set<std::string, std::less<>> kExpired = {"ExpiredToken", "ExpiredTokenException", "RequestExpired"};
}  // namespace

bool is_throttling_error(const AwsError& error) {
  return error.kind() == AwsErrorKind::Service && (kThrottling.count(error.code()) || error.http_status() == 429);
}

bool is_retryable_error(const AwsError& error) {
  // A proxy that refused the login it was given refuses it again: asking once more only counts
  // another failure against the account.
  if (error.fault() == AwsFault::ProxyLogin && error.fault_figure() != 0) return false;
  switch (error.kind()) {
    case AwsErrorKind::TimedOut:
    case AwsErrorKind::DispatchFailure:
    case AwsErrorKind::Response:
      return true;
    case AwsErrorKind::Service: {
      if (is_throttling_error(error) || kTransient.count(error.code())) return true;
      int s = error.http_status();
      // Other 5xx statuses do not qualify by themselves: a 501 is retried only when its code is a
      // throttling or transient one.
      return s == 500 || s == 502 || s == 503 || s == 504;
    }
    default:
      return false;
  }
}

bool is_clock_skew_error(const AwsError& error) {
  return error.kind() == AwsErrorKind::Service && kSkew.count(error.code());
}

bool is_expired_credentials_error(const AwsError& error) {
  return error.kind() == AwsErrorKind::Service && kExpired.count(error.code());
}

bool proves_not_acted_on(const AwsError& error) {
  switch (error.kind()) {
    case AwsErrorKind::DispatchFailure:
    case AwsErrorKind::TimedOut:
      return !error.request_sent();
    case AwsErrorKind::Service:
      return is_throttling_error(error) || is_clock_skew_error(error) || is_expired_credentials_error(error);
    default:
      return false;
  }
}

bool outcome_unknown(const AwsError& error) {
  // An earlier attempt in doubt outweighs the last one: a throttling refusal now says nothing
  // about what the first try did.
  if (error.earlier_attempt_unknown()) return true;
  switch (error.kind()) {
    case AwsErrorKind::DispatchFailure:
    case AwsErrorKind::TimedOut:
      return error.request_sent();
    case AwsErrorKind::Response:
    case AwsErrorKind::TooLarge:
      return true;  // an answer came: the request arrived
    case AwsErrorKind::Service:
      // A 503 with SlowDown counts as a refusal and is not in doubt, while a 500 with
      // InternalError is.
      return error.http_status() >= 500 && !proves_not_acted_on(error);
    default:
      return false;
  }
}

std::chrono::milliseconds backoff_delay(const RetryConfig& retry, int attempt, double jitter) {
  double base = static_cast<double>(retry.initial_backoff.count()) * std::pow(2.0, std::max(0, attempt - 1));
  // The cap comes after the jitter and before the cast, so a huge power never reaches the integer.
  // With 1000 ms initial, attempt 3 and jitter 0.5, the base is 4000 and the wait 2000 ms, if
  // max_backoff allows it.
  double ms = std::min(jitter * base, static_cast<double>(retry.max_backoff.count()));
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

}  // namespace calderix::aws
