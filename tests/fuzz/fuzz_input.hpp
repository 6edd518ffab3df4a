// Helpers the fuzz targets share: the input as bytes, and a cut point the input chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calderix::fuzzing {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A place to cut the input in two, chosen by its first byte (0 for an empty input).
inline std::size_t cut_point(std::string_view bytes) {
  return bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
}

inline std::uint32_t be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

inline void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) {
    s[at + i] = static_cast<char>(v & 0xff);
    v >>= 8;
  }
}

}  // namespace calderix::fuzzing
