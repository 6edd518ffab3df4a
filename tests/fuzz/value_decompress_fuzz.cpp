// Object values decompressed for preview: the format found by signature, else the one the first
// byte picks, with a small output bound.
#include <string>
#include <variant>

#include "fuzz_input.hpp"
#include "s3/previews/value_decompress.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  if (size == 0) return 0;
  static const char* const kFormats[] = {"gzip", "zlib", "deflate", "zstd", "lz4", "snappy", "snappy-raw", "brotli"};
  const auto bytes = fuzzing::bytes_of(data + 1, size - 1);
  const std::string format = s3::detect_compression_format(bytes).value_or(kFormats[data[0] % 8]);
  (void)s3::decompress_value(bytes, format, 1 << 16);
  return 0;
}
