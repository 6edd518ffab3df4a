// The checks the CloudWatch commands apply to what the pages send, before any request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calderix::cloudwatch {

// 1 to max_bytes bytes and no control character (below U+0020, or U+007F to U+009F).
bool is_plain_text(std::string_view text, std::size_t max_bytes);

// 1 to 255 bytes: an ASCII lower-case letter, then ASCII letters, digits and "_".
bool is_metric_query_id(std::string_view id);

// 1 to 32 characters, each an ASCII letter, a digit or one of "%()".:".
bool is_metric_stat(std::string_view stat);

// 1 to 255 bytes of ASCII letters, digits, "-" and "_".
bool is_dashboard_name(std::string_view name);

// The first max_chars characters (Unicode scalar values) of a text, nothing appended.
std::string leading_chars(std::string_view text, std::size_t max_chars);

// A metric namespace, metric name or alarm name: plain text of at most 255 bytes.
inline bool is_cloudwatch_name(std::string_view text) { return is_plain_text(text, 255); }

}  // namespace calderix::cloudwatch
