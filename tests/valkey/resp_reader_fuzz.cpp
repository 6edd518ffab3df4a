// libFuzzer target for the RESP2 reader: any bytes, fed whole and then in pieces whose sizes
// come from the input, must give the same outcome, and never crash, hang or exceed the limits.
//   clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/valkey/resp_reader_fuzz.cpp src/valkey/resp.cpp src/core/text/utf8.cpp \
//     src/core/text/white_space.cpp -o /tmp/resp_fuzz && /tmp/resp_fuzz -max_total_time=60
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "valkey/resp.hpp"

using calderix::valkey::ReplyReader;

namespace {

// Reads replies until the input runs out or fails; the outcomes as one text.
std::string read_all(std::string_view input, std::size_t piece) {
  ReplyReader reader;
  std::string seen;
  std::string buffered;
  std::size_t at = 0;
  while (at < input.size() || !buffered.empty()) {
    const auto take = std::min(piece, input.size() - at);
    buffered.append(input.substr(at, take));
    at += take;
    std::string_view view(buffered);
    for (;;) {
      auto outcome = reader.parse(view);
      if (std::holds_alternative<ReplyReader::NeedMore>(outcome)) break;
      if (auto* failure = std::get_if<std::string>(&outcome)) return seen + "fail:" + *failure;
      seen += "value;";
    }
    buffered.erase(0, buffered.size() - view.size());
    if (take == 0) break;
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 7;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (read_all(input, input.size() + 1) != read_all(input, piece)) std::abort();
  return 0;
}
