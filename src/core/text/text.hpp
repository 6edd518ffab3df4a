// Small text and path helpers shared by several features.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calderix {

// The text itself when it has at most `max_chars` characters (Unicode scalar values),
// otherwise its first `max_chars` characters followed by "…".
std::string truncate_chars(std::string_view text, std::size_t max_chars);

// Number of characters (UTF-8 lead bytes) of a text.
std::size_t count_chars(std::string_view text);

bool is_valid_utf8(std::string_view bytes);
// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without Unicode White_Space characters at either end.
std::string_view trim_whitespace(std::string_view text);

// 1 to 32 characters of a-z, 0-9 and "-", neither starting nor ending with "-".
bool is_valid_region_name(std::string_view region);

// A KMS key or alias ARN: arn:<partition aws…>:kms:<region>:<12-digit account>:key/<id> or
// alias/<name>.
struct KmsArn {
  std::string partition;
  std::string region;
  std::string account;
  std::string resource;  // "key/…" or "alias/…"
  bool alias = false;
};
std::optional<KmsArn> parse_kms_key_arn(std::string_view text);

struct S3Location {
  std::string bucket;
  std::string key;  // may be empty
};
// "s3://bucket/key", trimmed; throws UserError with the sentence for a bad URI, bucket or key.
S3Location parse_s3_uri(std::string_view text);
// As parse_s3_uri, and the key must name an object (not empty, not ending in "/").
S3Location parse_s3_object_uri(std::string_view text);

// Throws UserError: "Use an absolute path." or "Paths may not contain '..'.".
void validate_absolute_path(std::string_view path);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace calderix
