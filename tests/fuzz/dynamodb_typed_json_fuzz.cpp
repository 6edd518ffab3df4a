// DynamoDB typed JSON both ways: an item as the page sends it and as an answer carries it.
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"
#include "dynamodb/typed_json.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  Json value;
  try {
    value = json::parse(fuzzing::bytes_of(data, size));
  } catch (const json::SyntaxError&) {
    return 0;
  }
  (void)dynamodb::dynamodb_item_to_json(value);
  (void)dynamodb::dynamodb_attribute_to_json(value);
  try {
    if (value.is_object()) (void)dynamodb::dynamodb_item_from_json(value);
  } catch (const UserError&) {
  }
  try {
    (void)dynamodb::dynamodb_attribute_from_json(value);
  } catch (const UserError&) {
  }
  return 0;
}
