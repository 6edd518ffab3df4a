/*
 * Converts bytes to padded base64 and back, three bytes to four characters by way of a 24-bit
 * number. Decoding uses a table built at compile time and accepts a single spelling for each byte
 * string: whole groups of four, padding only at the end, no blanks, and zeros in the bits that
 * padding leaves over.
 */
#include "core/text/base64.hpp"

#include <algorithm>
#include <cstdint>

namespace calderix {

namespace {

constexpr int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Each character's six bits, or -1 for a character outside the alphabet ('=' included).
struct DecodeTable {
  std::int8_t v[256];
  constexpr DecodeTable() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<std::int8_t>(base64_value(static_cast<char>(i)));
  }
};

constexpr DecodeTable kDecode;

std::optional<std::string> decode_base64_strict(std::string_view s) {
  if (s.size() % 4 != 0) return std::nullopt;
  if (s.empty()) return std::string();
  // Padding only at the end of the last group, in its last one or two places.
  std::size_t pad = 0;
  if (s[s.size() - 1] == '=') pad = s[s.size() - 2] == '=' ? 2 : 1;
  // Eight characters with one padding sign give 8 / 4 * 3 - 1 = 5 bytes.
  std::string out(s.size() / 4 * 3 - pad, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  const std::size_t whole = s.size() - 4;  // every group but the last has no padding
  std::size_t o = 0;
  for (std::size_t i = 0; i < whole; i += 4) {
    const int a = kDecode.v[in[i]], b = kDecode.v[in[i + 1]], c = kDecode.v[in[i + 2]], d = kDecode.v[in[i + 3]];
    // A -1 keeps the result of the OR negative, so one test covers all four characters, a
    // misplaced padding sign included.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
    to[o] = static_cast<unsigned char>(n >> 16);
    to[o + 1] = static_cast<unsigned char>(n >> 8);
    to[o + 2] = static_cast<unsigned char>(n);
    o += 3;
  }
  int v[4];
  for (int k = 0; k < 4; ++k) {
    const bool padding = k >= 4 - static_cast<int>(pad);
    v[k] = padding ? 0 : kDecode.v[in[whole + k]];
    if (v[k] < 0) return std::nullopt;
  }
  const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
  // One byte needs 8 of the 12 bits, so the low four of the second character must be zero: QQ==
  // gives A, while QR== would give the same byte and is refused.
  if (pad == 2 && (v[1] & 0x0F) != 0) return std::nullopt;
  if (pad == 1 && (v[2] & 0x03) != 0) return std::nullopt;
  to[o] = static_cast<unsigned char>(n >> 16);
  if (pad < 2) to[o + 1] = static_cast<unsigned char>(n >> 8);
  if (pad < 1) to[o + 2] = static_cast<unsigned char>(n);
  return out;
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    // n bytes need n + 1 characters. For the single byte A, v is 0x410000: the first two
    // characters are Q and Q, the rest padding.
    for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

}  // namespace calderix
