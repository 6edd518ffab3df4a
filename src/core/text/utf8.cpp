/*
 * Decodes, encodes, repairs, counts and cuts UTF-8 directly on the bytes. utf8_sequence holds the
 * rules of what is well formed, and is_valid_utf8 and repair_utf8 walk a text by the length it
 * returns. count_chars and truncate_chars do not decode: they look at the top two bits of each
 * byte, so a stray continuation byte adds no character.
 */
#include "core/text/utf8.hpp"

#include <cstring>

namespace calderix {

// i must be below s.size(), since the lead byte is read unchecked. On failure *cp is left
// untouched.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t* cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t len;
  char32_t v;
  // These bounds apply to the second byte only. Narrowing them rejects overlong forms after E0 and
  // F0, surrogates after ED (ED A0 would start U+D800) and values past U+10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c < 0x80) {
    if (cp) *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char t = b(i + k);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
    v = (v << 6) | (t & 0x3F);
  }
  if (cp) *cp = v;
  return len;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t ascii_run(std::string_view text, std::size_t i, std::size_t limit) {
  const std::size_t start = i;
  while (i + 8 <= text.size() && i - start + 8 <= limit) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    // A set top bit in any of the eight bytes means non-ASCII, so the whole block is left to the
    // caller.
    if ((word & 0x8080808080808080ull) != 0) break;
    i += 8;
  }
  return i - start;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (auto n = utf8_sequence(s, i)) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    out += "\xEF\xBF\xBD";
    // Skip the longest prefix of a sequence that could have been valid, at least one byte.
    std::size_t skip = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t want = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    while (skip < want && i + skip < s.size()) {
      std::string probe(s.substr(i, skip + 1));
      // Pads the bytes seen so far with 0x80 to ask whether they could still begin a valid
      // sequence. For E2 82 41 the probe E2 82 80 passes and E2 82 41 fails, so two bytes become
      // one U+FFFD and "A" survives.
      probe.append(want - skip - 1, '\x80');
      if (utf8_sequence(probe, 0) == 0) break;
      ++skip;
    }
    i += skip;
  }
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string truncate_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts only when one more character begins, so a text of exactly max_chars comes back whole:
    // "abc" with 2 gives "ab…".
    if (chars == max_chars) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    ++chars;
  }
  return std::string(text);
}

}  // namespace calderix
