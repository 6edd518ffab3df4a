// UTF-8 decoding and repair shared by the readers of outside text (validity: is_valid_utf8 in core/text.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calderix {

// Length of the valid UTF-8 sequence at s[i] (its code point in *cp), or 0 when the bytes
// there do not form one.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* cp = nullptr);
// Bytes that do not form UTF-8 become U+FFFD, one per maximal invalid piece.
std::string repair_utf8(std::string_view s);

}  // namespace calderix
