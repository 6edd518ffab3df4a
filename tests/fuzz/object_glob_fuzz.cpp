// Glob patterns of object search: the input is a pattern and a key, cut where its first byte
// says. Brace expansion stays within its bound whatever the pattern.
#include "fuzz_input.hpp"
#include "s3/object_glob.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const std::string_view bytes = fuzzing::bytes_of(data, size);
  const std::size_t cut = fuzzing::cut_point(bytes);
  const std::string_view pattern = bytes.substr(0, cut), key = bytes.substr(cut);
  if (auto alternatives = s3::expand_braces(pattern, 64)) {
    if (alternatives->empty() || alternatives->size() > 64) std::abort();
  }
  if (auto glob = s3::ObjectGlob::compile(pattern)) {
    if (glob->matches(key) != s3::match_object_glob(pattern, key)) std::abort();
  }
  (void)s3::glob_literal_prefix(pattern);
  return 0;
}
