// Metric values as the pin widgets write them: `compact` (K from 10,000, M, B), `format_value`
// with the CloudWatch unit, and the decimal byte text (1 kB = 1,000 bytes). No locale: the decimal
// point is always "." and no group separators are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::widgets {

std::string compact(double value);

std::string format_value(double value, const std::optional<std::string>& unit);

// "0 bytes", "1 byte", "999 bytes", "1.5 kB", "123 kB", "1 MB", up to EB.
std::string byte_count_text(std::int64_t bytes);

}  // namespace calderix::widgets
