// Standard Base64 (RFC 4648, with padding) encoding and decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix {

// The bytes of a padded Base64 text; none when the text is not exactly that (wrong length,
// a character outside the alphabet, misplaced padding, or non-zero bits left over).
std::optional<std::string> decode_base64_strict(std::string_view text);

// The padded Base64 text of the bytes.
std::string encode_base64(std::string_view bytes);

}  // namespace calderix
