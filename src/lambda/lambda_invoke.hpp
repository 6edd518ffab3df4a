// Running a Lambda function once, synchronously, with the JSON payload the user typed. The
// payload is checked before anything is sent; of the function's answer the page gets at most
// the first 256 KiB as text, and whether it was cut.
//
// Lambda sends nothing while the function runs, so the wait for the answer follows the
// function's configured timeout (read first; the service's 15-minute ceiling when it cannot be
// read) plus a margin. An invocation that may have reached Lambda is never sent again, a 5xx
// answer included (only throttling or a connection that never stood is tried again): a second
// copy would run the function twice, and the user reads that it may have run. The page may cancel a running invocation by the id it
// gave it; the function itself may still finish on AWS.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::lambda {

inline constexpr std::size_t kMaxInvokePayloadBytes = 6 * 1024 * 1024;
inline constexpr std::size_t kShownAnswerBytes = 256 * 1024;

// The bytes to send (the text unchanged): at most 6 MiB, then one strict JSON value nested at
// most 127 deep. A refusal throws its UserError.
const std::string& check_invoke_payload(const std::string& payload);

// {payload, payloadTruncated} of a function's answer: its first 256 KiB decoded as UTF-8 with
// every bad or cut sequence replaced by U+FFFD.
Json shown_answer(std::string_view answer_bytes, bool longer_than_kept);

inline constexpr char kInvocationCancelled[] =
    "The invocation was cancelled. The function may still finish on AWS.";

struct InvokeTimers {
  std::chrono::milliseconds margin{30000};  // beyond the function's own timeout
  std::chrono::milliseconds longest_run{15 * 60 * 1000};  // Lambda's ceiling for a timeout
};

// The silence allowed while waiting for the answer of a function configured with this timeout
// (none: the ceiling).
std::chrono::milliseconds invoke_read_limit(std::optional<std::int64_t> timeout_seconds, const InvokeTimers& timers);

// The invocations the pages may cancel, by the id the page gave each. Safe for concurrent use.
class LambdaInvocations {
 public:
  // The flag the invocation's transfer watches; an id already running is refused.
  std::shared_ptr<std::atomic<bool>> begin(const std::string& id);
  void end(const std::string& id);
  // True when an invocation of that id was running and is now told to stop.
  bool cancel(const std::string& id);

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

// {statusCode, functionError, executedVersion, payload, payloadTruncated}. With an invocation id
// and a registry, the invocation can be cancelled through it until it ends.
Task<Json> invoke_lambda_function(aws::AwsProfileClientState& state, std::string profile, std::string function_arn,
                                  std::string payload, aws::ConfigLoader base = aws::new_config_loader(),
                                  InvokeTimers timers = {}, LambdaInvocations* invocations = nullptr,
                                  std::string invocation_id = {});

}  // namespace calderix::lambda
