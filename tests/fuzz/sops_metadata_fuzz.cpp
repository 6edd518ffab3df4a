// What a SOPS-encrypted JSON file says about itself: its text read as the secrets files are,
// refused with a sentence or summarised.
#include "core/errors.hpp"
#include "fuzz_input.hpp"
#include "secrets/sops_metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  try {
    (void)secrets::parse_sops_metadata(fuzzing::bytes_of(data, size));
  } catch (const UserError&) {
  }
  return 0;
}
