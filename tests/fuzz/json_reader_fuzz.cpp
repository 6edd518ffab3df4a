// The JSON readers of AWS answers and page arguments (values with spans) and of hand-edited
// documents (members in order, numbers as written).
#include <stdexcept>

#include "core/json/json.hpp"
#include "core/json/json_document.hpp"
#include "core/json/json_reader.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto text = fuzzing::bytes_of(data, size);
  try {
    Json value = json::parse(text);
    (void)value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const json::SyntaxError&) {
  }
  try {
    (void)json::parse_json_document(text);
  } catch (const json::SyntaxError&) {
  }
  return 0;
}
