// RESP2 replies from a cache, read in two pieces at a place the input chooses, each reply after
// the one before on the same reader as a connection reads them.
#include <variant>

#include "fuzz_input.hpp"
#include "valkey/resp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto bytes = fuzzing::bytes_of(data, size);
  const auto cut = fuzzing::cut_point(bytes);
  valkey::ReplyReader reader;
  reader.set_capture_limit(1024);
  for (auto piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
    while (true) {
      auto outcome = reader.parse(piece);
      if (std::holds_alternative<std::string>(outcome)) return 0;
      if (std::holds_alternative<valkey::ReplyReader::NeedMore>(outcome)) break;
      const auto& reply = std::get<valkey::RespValue>(outcome);
      (void)valkey::reply_as_integer(reply);
      (void)valkey::reply_as_string(reply);
      if (piece.empty()) break;
    }
  }
  return 0;
}
