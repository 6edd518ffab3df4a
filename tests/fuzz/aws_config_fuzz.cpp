// The AWS config and credentials files, split at the first NUL byte (config before, credentials
// after): the profiles, sections and notes on broken lines they give.
#include "aws/config/profile_file.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto bytes = fuzzing::bytes_of(data, size);
  const auto cut = bytes.find('\0');
  const auto config = bytes.substr(0, cut);
  const auto credentials = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
  auto set = aws::parse_profile_files(config, credentials);
  (void)set.profile("default");
  // Every line is read once: a note per broken line, at most ten listed per file and one count.
  if (set.notes.size() > 22) __builtin_trap();
  for (const auto& [name, section] : set.profiles) {
    if (name.empty()) __builtin_trap();
    (void)section.get("region");
  }
  return 0;
}
