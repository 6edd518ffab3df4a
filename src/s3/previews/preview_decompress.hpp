// The expansion of a whole-object preview: a gzip stream (its first member) or a Zstandard
// stream (every frame) becomes its content, anything else stays as it is. Output is bounded
// while it is produced: the decoder is never read past one byte over the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace calderix::s3 {

enum class PreviewCompression : std::uint8_t { none = 0, gzip = 1, zstd = 2 };

struct PreviewBytes {
  std::string bytes;
  PreviewCompression compression = PreviewCompression::none;
};

inline constexpr std::size_t kPreviewSizeLimit = 104'857'600;    // 100 MiB, "100 MB" to the user
inline constexpr std::size_t kExpansionLimit = 268'435'456;      // 256 MiB, "256 MB" to the user

// The preview bytes and how they were expanded, or the sentence of the failure.
std::variant<PreviewBytes, std::string> decompress_preview_bytes(std::string bytes,
                                                                 std::size_t limit = kExpansionLimit);

}  // namespace calderix::s3
