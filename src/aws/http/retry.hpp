// The standard retry mode: which failures are worth another attempt and how long to wait.
#pragma once

#include <chrono>

#include "aws/aws_error.hpp"
#include "aws/config/sdk_config.hpp"

namespace calderix::aws {

bool is_throttling_error(const AwsError& error);
// Throttling, 5xx answers, transient codes, time-outs and connection or read failures; not a
// proxy's 407 to the login it was given.
bool is_retryable_error(const AwsError& error);
// Codes that say our clock is off; the request is retried with the clock corrected.
bool is_clock_skew_error(const AwsError& error);
// Codes that say the credentials ran out; the provider's cache is dropped.
bool is_expired_credentials_error(const AwsError& error);

// The failure shows that AWS did not act on the request: it never left (a refused connection,
// a connect that timed out), or AWS turned it away before doing anything (throttling, 429, a
// 503 SlowDown, a signature or clock refusal). A request with effects is tried again only then.
bool proves_not_acted_on(const AwsError& error);
// Whether a write that failed this way may still have been carried out: its bytes may have
// reached AWS and the answer, if any, does not say it was refused (a 5xx, a time-out after the
// request went out, a cut or unreadable answer), or an earlier attempt of the same call failed
// so. The user is then told to look before doing it again.
bool outcome_unknown(const AwsError& error);

// Wait before attempt number attempt + 1 (attempt counts from 1): jitter * initial * 2^(attempt-1),
// at most max_backoff.
std::chrono::milliseconds backoff_delay(const RetryConfig& retry, int attempt, double jitter);

}  // namespace calderix::aws
