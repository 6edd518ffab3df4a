// The gzip and Zstandard layers of previews: a Parquet download expanded file to file (here
// stream to stream) and a whole-object preview expanded in memory, each within a small limit
// that the output must never pass. The first byte picks the layer.
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_input.hpp"
#include "s3/previews/layer_expand.hpp"
#include "s3/previews/preview_decompress.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  constexpr std::uint64_t kLimit = 1 << 20;
  const std::string_view bytes = fuzzing::bytes_of(data, size);
  if (bytes.empty()) return 0;
  {
    std::istringstream in{std::string(bytes.substr(1))};
    std::ostringstream out;
    (void)s3::expand_layer(in, out, (bytes[0] & 1) ? "zstd" : "gzip", kLimit);
    if (out.str().size() > kLimit) std::abort();
  }
  auto preview = s3::decompress_preview_bytes(std::string(bytes), kLimit);
  if (auto* p = std::get_if<s3::PreviewBytes>(&preview)) {
    if (p->compression != s3::PreviewCompression::none && p->bytes.size() > kLimit) std::abort();
  }
  return 0;
}
