// The JSON readers of AWS answers and page arguments (values with spans) and of hand-edited
// documents (members in order, numbers as written).
#include <optional>
#include <stdexcept>

#include "core/json/json.hpp"
#include "core/json/json_document.hpp"
#include "core/json/json_reader.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto text = fuzzing::bytes_of(data, size);
  std::optional<Json> value;
  try {
    value = json::parse(text);
    (void)value->dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const json::SyntaxError&) {
  }
  // Members handed one by one are the parsed object's members, and a text one reader refuses
  // the other refuses too.
  try {
    Json members = Json::object();
    auto& list = members.get_ref<Json::object_t&>();
    const bool object = json::parse_members(text, [&](std::string& key, Json& member) {
      static_cast<Json::object_t::Container&>(list).emplace_back(key, std::move(member));
    });
    if (!value || object != value->is_object() || (object && members != *value)) __builtin_trap();
  } catch (const json::SyntaxError&) {
    if (value) __builtin_trap();
  }
  try {
    (void)json::parse_json_document(text);
  } catch (const json::SyntaxError&) {
  }
  return 0;
}
