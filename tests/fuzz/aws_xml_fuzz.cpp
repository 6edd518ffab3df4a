// AWS XML answers read into JSON.
#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "aws/protocol/xml_json.hpp"
#include "core/json/json.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  try {
    (void)aws::xml_to_json_text(fuzzing::bytes_of(data, size)).dump();
  } catch (const aws::AwsError&) {
  }
  return 0;
}
