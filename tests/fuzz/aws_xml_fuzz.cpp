// AWS XML answers read into JSON.
#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "aws/protocol/xml_json.hpp"
#include "core/json/json.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  try {
    // As the bridge writes answers: text that is not UTF-8 becomes U+FFFD.
    (void)aws::xml_to_json_text(fuzzing::bytes_of(data, size)).dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const aws::AwsError&) {
  }
  return 0;
}
