// The desktop widgets' snapshot files, each decoder over the same bytes.
#include "fuzz_input.hpp"
#include "widgets/core/snapshot_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto bytes = fuzzing::bytes_of(data, size);
  (void)widgets::decode_alarms(bytes);
  (void)widgets::decode_alarm_pins(bytes);
  (void)widgets::decode_metric_pins(bytes);
  return 0;
}
