// Percent-encoding of the unreserved set (RFC 3986) and its decoding.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// Every byte outside A-Z a-z 0-9 "-" "_" "." "~" as "%XY" (upper-case hex); keep_slash
// leaves "/" as it is (object keys in paths).
std::string percent_encode(std::string_view text, bool keep_slash = false);
// Appends "%XY" for one byte.
void append_percent_byte(std::string& out, unsigned char byte);

// "%XY" becomes the byte XY; a "%" without two hex digits stays as it is, and so does "+".
std::string percent_decode(std::string_view text);

}  // namespace calderix
