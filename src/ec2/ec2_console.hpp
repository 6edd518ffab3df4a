// Console output of an instance: strict Base64 decoding and the clean-up of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::ec2 {

// The text to show: trimmed, decoded (empty when not valid Base64), read as UTF-8 with
// U+FFFD for invalid bytes, CR and control characters and terminal escape sequences removed,
// TAB and LF kept.
std::string decode_console_output(std::string_view base64);

struct Ec2ConsoleOutput {
  std::string instance_id;
  std::string output;
  std::optional<std::int64_t> timestamp;
  bool latest = true;
};

Json to_json(const Ec2ConsoleOutput& out);

// The record of a GetConsoleOutput answer.
Ec2ConsoleOutput console_output_of(const Json& answer, const std::string& id, bool latest);

}  // namespace calderix::ec2
