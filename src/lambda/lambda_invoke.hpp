// Running a Lambda function once, synchronously, with the JSON payload the user typed. The
// payload is checked before anything is sent; of the function's answer the page gets at most
// the first 256 KiB as text, and whether it was cut.
#pragma once

#include <cstddef>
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

// {statusCode, functionError, executedVersion, payload, payloadTruncated}
Task<Json> invoke_lambda_function(aws::AwsProfileClientState& state, std::string profile, std::string function_arn,
                                  std::string payload, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
