// Stream multiplexing frames inside stream-data payloads, arriving in two payloads split at a
// place the input chooses.
#include "fuzz_input.hpp"
#include "ssm/smux.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto bytes = fuzzing::bytes_of(data, size);
  const auto cut = fuzzing::cut_point(bytes);
  std::string buffer(bytes.substr(0, cut));
  if (!ssm::parse_smux_frames(buffer)) return 0;
  buffer += bytes.substr(cut);
  (void)ssm::parse_smux_frames(buffer);
  return 0;
}
