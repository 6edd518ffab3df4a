// Whether a text is exactly one JSON value (RFC 8259), white space around it allowed, without
// building the value and without recursion: nesting is followed on an explicit stack, so a text
// of any depth is judged in bounded stack space. For texts that are passed on unchanged.
#pragma once

#include <string_view>

namespace calderix::json {

bool is_json_text(std::string_view text);

}  // namespace calderix::json
