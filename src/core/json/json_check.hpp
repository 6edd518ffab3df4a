// Whether a text is exactly one JSON value (RFC 8259), white space around it allowed, without
// building the value and without recursion: nesting is followed on an explicit stack, so a text
// of any depth is judged in bounded stack space. For texts that are passed on unchanged.
#pragma once

#include <cstddef>
#include <string_view>

namespace calderix::json {

// max_depth bounds the nesting of arrays and objects, as the reader's limit does (a text
// nested deeper is not JSON to a caller that must be able to read it).
bool is_json_text(std::string_view text, std::size_t max_depth = static_cast<std::size_t>(-1));

}  // namespace calderix::json
