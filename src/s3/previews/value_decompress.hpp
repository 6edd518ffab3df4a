// Decoding a compressed value that a page holds: gzip (every member), zlib, raw deflate,
// Zstandard, LZ4 frames, Snappy frames, raw Snappy blocks and Brotli, chosen by name or by the
// value's signature. Input and output are limited to 16 MiB; a stream that stops early
// answers what it decoded so far, marked incomplete, with a note for the user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix::s3 {

struct DecompressResult {
  std::string format;
  std::string bytes;  // sent as Base64
  bool complete = true;
  std::optional<std::string> note;
};

inline constexpr std::size_t kValueLimit = 16u << 20;

std::optional<std::string> detect_compression_format(std::string_view bytes);

// limit: the output bound (tests make it small); the notes still name 16 MB.
std::variant<DecompressResult, std::string> decompress_value(std::string_view bytes, std::string_view format,
                                                             std::size_t limit = kValueLimit);

Json to_json(const DecompressResult& result);

// The command: data in Base64, format by name or found by signature.
Task<Json> decompress_bytes(asio::thread_pool& blocking, std::string data, std::optional<std::string> format);

}  // namespace calderix::s3
