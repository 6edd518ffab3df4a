// Telling an answer in which AWS refused a request for lack of permission: by the error code
// in the "x-amzn-errortype" header, else by a refusal code in the first bytes of the body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// The most of an error body searched for a refusal code.
inline constexpr std::size_t kRefusalProbeLimit = 4096;

// Only these statuses are checked; 402 and everything else are left alone.
bool may_be_refusal(int status);

// The code of an "x-amzn-errortype" value: up to the first ":", after the last "#", trimmed.
std::string errortype_code(std::string_view value);

bool is_refusal_code(std::string_view code);

// The first refusal code found in the body's first bytes, as <Code>…</Code>, "…" or #…".
std::optional<std::string> find_refusal_code(std::string_view body);

}  // namespace calderix::aws
