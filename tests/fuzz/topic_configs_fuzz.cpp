// A topic's configuration as MSK describes it. The input is read twice: as the Base64 text
// itself, and encoded, so that mutations reach the JSON inside. Every answer is sorted
// [name, value] pairs of strings.
#include <cstdlib>

#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "fuzz_input.hpp"
#include "kafka/topic_configs.hpp"

namespace {

void check_pairs(const calderix::Json& pairs) {
  if (!pairs.is_array()) std::abort();
  const std::string* last = nullptr;
  for (const auto& pair : pairs) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) std::abort();
    const auto& name = pair[0].get_ref<const std::string&>();
    if (last && name < *last) std::abort();
    last = &name;
  }
  (void)pairs.dump();  // the answer goes to the page as text
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const std::string_view input = fuzzing::bytes_of(data, size);
  check_pairs(kafka::parse_topic_configs(input));
  check_pairs(kafka::parse_topic_configs(encode_base64(input)));
  return 0;
}
