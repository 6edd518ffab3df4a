// SHA-256 and HMAC-SHA256, raw and as hex.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calderix {

inline constexpr std::size_t kSha256Size = 32;

// The 32 digest bytes written at out. The digest is looked up once per process and each thread
// keeps one context, so a caller hashing many small inputs pays for neither per call.
void sha256_into(std::string_view bytes, char* out);
// The 32 digest bytes.
std::string sha256_raw(std::string_view bytes);
// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The 32 bytes of HMAC-SHA256(key, data).
std::string hmac_sha256_raw(std::string_view key, std::string_view data);

}  // namespace calderix
