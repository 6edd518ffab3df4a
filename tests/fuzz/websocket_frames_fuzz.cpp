// WebSocket frames from the server, read out of two network reads split at a place the input
// chooses, with fragments joined into messages of a bounded size.
#include <variant>

#include "fuzz_input.hpp"
#include "ssm/websocket_frames.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix::ssm;
  const auto bytes = calderix::fuzzing::bytes_of(data, size);
  const auto cut = calderix::fuzzing::cut_point(bytes);
  ws::FrameReader reader(4096);
  std::string held;
  for (auto piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
    held += piece;
    std::string_view rest = held;
    while (true) {
      auto next = reader.next(rest);
      if (std::holds_alternative<ws::FrameError>(next)) return 0;
      if (std::holds_alternative<ws::NeedMore>(next)) break;
    }
    held.erase(0, held.size() - rest.size());
  }
  return 0;
}
