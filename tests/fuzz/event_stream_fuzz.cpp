// AWS event-stream messages (Live Tail answers), fed in two pieces at a place the input chooses.
// Each whole message gets its right prelude and message CRC32 first, so mutations reach the
// headers and payload.
#include <zlib.h>

#include <vector>

#include "fuzz_input.hpp"
#include "logs/event_stream.hpp"

namespace {
std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  std::string bytes(fuzzing::bytes_of(data, size));
  for (std::size_t at = 0; bytes.size() - at >= 16;) {
    const std::uint32_t total = fuzzing::be32(bytes, at);
    fuzzing::put_be32(bytes, at + 8, crc_of(std::string_view(bytes).substr(at, 8)));
    if (total < 16 || total > bytes.size() - at) break;
    fuzzing::put_be32(bytes, at + total - 4, crc_of(std::string_view(bytes).substr(at, total - 4)));
    at += total;
  }
  logs::EventStreamDecoder decoder(1 << 20);
  std::vector<logs::EventStreamMessage> out;
  const auto cut = fuzzing::cut_point(bytes);
  try {
    decoder.feed(std::string_view(bytes).substr(0, cut), out);
    decoder.feed(std::string_view(bytes).substr(cut), out);
  } catch (const logs::EventStreamError&) {
  }
  return 0;
}
