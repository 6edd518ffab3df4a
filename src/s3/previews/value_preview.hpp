// How a stored value's captured bytes are shown: printable UTF-8 text as "utf8", a whole JSON
// object or array as "json" (unchanged), anything else as "base64". The Valkey and Kafka
// records carry this preview; pure functions that cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix::s3 {

struct ValuePreview {
  std::string encoding;  // "utf8", "json" or "base64"
  std::string text;
  std::uint64_t size = 0;
  bool truncated = false;
};

ValuePreview encode_value_preview(std::string_view captured, std::uint64_t full_size);
// The same, taking the captured bytes over: a text preview of all of them is not copied.
ValuePreview take_value_preview(std::string captured, std::uint64_t full_size);
Json to_json(const ValuePreview& preview);
// The same, taking the texts over.
Json to_json(ValuePreview&& preview);

// One line of display text: printable ASCII but "\" as it is, every other byte as \xNN.
std::string escape_nonprintable_bytes(std::string_view bytes);

}  // namespace calderix::s3
