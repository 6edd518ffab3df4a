/*
 * Tests code points against the Unicode White_Space set and trims UTF-8 text at both ends, one
 * decoded character at a time. The trimmed result is a view into the argument, so those bytes must
 * outlive it.
 */
#include "core/text/white_space.hpp"

#include "core/text/utf8.hpp"

namespace calderix {

namespace {

// The length of the white-space character at s[i], or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  char32_t cp = 0;
  const std::size_t n = utf8_sequence(s, i, &cp);
  return n != 0 && is_white_space(cp) ? n : 0;
}

}  // namespace

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The character must be white space and reach exactly to end. A space followed by a stray 0x80
    // falls one byte short, so both stay.
    if (start + white_space_at(text, start) != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace calderix
