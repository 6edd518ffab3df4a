// JSON texts of the deployment side: a string literal escaped so it is safe inside HTML as well
// ("&", "<", ">", U+2028 and U+2029 as \u escapes) and the compact form of a value with object
// members in byte order and numbers in plain decimal notation, so two encodings of the same
// value give the same text. Numbers whose plain text would run past kMaxNumberText characters
// keep the text they were written with, so no input can make the writer build huge texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/json_document.hpp"

namespace calderix::secrets::deploy {

inline constexpr std::size_t kMaxNumberText = 1024;

void write_json_string(std::string_view text, std::string& out);
// The text escaped as inside a JSON string literal, without the quotation marks.
std::string json_escaped(std::string_view text);
void write_json_compact(const json::JsonNode& value, std::string& out);
std::string json_compact(const json::JsonNode& value);
std::string canonical_number_text(std::string_view number);

}  // namespace calderix::secrets::deploy
