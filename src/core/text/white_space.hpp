// Unicode white space: the test for one character and the trim every check of a name or a
// value typed by the user goes through (a profile of U+3000 alone is blank).
#pragma once

#include <string_view>

namespace calderix {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without White_Space characters at either end; bytes that are not UTF-8 are kept.
std::string_view trim_whitespace(std::string_view text);

}  // namespace calderix
