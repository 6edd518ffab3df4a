// PostgreSQL backend message bodies: error and notice fields, row and parameter descriptions,
// data rows and command tags. The first byte picks the message; the rest is its body.
#include "fuzz_input.hpp"
#include "postgres/wire_errors.hpp"
#include "postgres/wire_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix::postgres;
  if (size == 0) return 0;
  const auto body = calderix::fuzzing::bytes_of(data + 1, size - 1);
  try {
    switch (data[0] % 5) {
      case 0: (void)wire::parse_error_response(body); break;
      case 1: (void)wire::parse_row_description(body); break;
      case 2: {
        auto row = wire::parse_data_row(body);
        (void)wire::data_row_value_bytes(row.size(), 1);
        break;
      }
      case 3: (void)wire::parse_parameter_description(body); break;
      default: (void)wire::command_tag_count(body); break;
    }
  } catch (const WireError&) {
  }
  return 0;
}
