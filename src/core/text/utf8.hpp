// UTF-8 as every reader and writer of outside text handles it: one character decoded or encoded,
// whole texts checked, repaired, counted and cut at character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calderix {

// Length of the valid UTF-8 sequence at s[i] (its code point in *cp), or 0 when the bytes
// there do not form one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* cp = nullptr);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view bytes);

// The number of bytes from i on that are ASCII, counted eight at a time and at most `limit`
// (a multiple of eight short of it, or where the text ends or leaves ASCII).
std::size_t ascii_run(std::string_view text, std::size_t i, std::size_t limit = SIZE_MAX);

// Bytes that do not form UTF-8 become U+FFFD, one per maximal invalid piece.
std::string repair_utf8(std::string_view s);

// Number of characters (UTF-8 lead bytes) of a text.
std::size_t count_chars(std::string_view text);

// The text itself when it has at most `max_chars` characters (Unicode scalar values),
// otherwise its first `max_chars` characters followed by "…".
std::string truncate_chars(std::string_view text, std::size_t max_chars);

}  // namespace calderix
