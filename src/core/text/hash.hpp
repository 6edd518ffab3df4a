// SHA-256 and HMAC-SHA256, raw and as hex.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// The 32 digest bytes.
std::string sha256_raw(std::string_view bytes);
// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The 32 bytes of HMAC-SHA256(key, data).
std::string hmac_sha256_raw(std::string_view key, std::string_view data);

}  // namespace calderix
