// The token level of the JSON readers: white space, literals, numbers and strings.
// Internal to src/core and the network log's JSON preview; other callers use json_reader.hpp or
// json_document.hpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace calderix::json::scan {

// Fault details shared by the readers.
inline constexpr const char* kEndOfInput = "unexpected end of input";
inline constexpr const char* kUnexpectedCharacter = "unexpected character";
inline constexpr const char* kUnexpectedToken = "unexpected token";
inline constexpr const char* kExpectedCommaOrBracket = "expected ',' or ']'";
inline constexpr const char* kExpectedCommaOrBrace = "expected ',' or '}'";
inline constexpr const char* kExpectedKey = "expected a quoted key";
inline constexpr const char* kExpectedColon = "expected ':'";
inline constexpr const char* kBadNumber = "bad number";
inline constexpr const char* kUnterminatedString = "unterminated string";
inline constexpr const char* kControlCharacter = "control character in string";
inline constexpr const char* kBadEscape = "bad escape";
inline constexpr const char* kBadUnicodeEscape = "bad \\u escape";
inline constexpr const char* kUnpairedSurrogate = "unpaired surrogate";
inline constexpr const char* kInvalidUtf8 = "invalid UTF-8";

struct NumberToken {
  std::string_view text;  // from the sign to the last digit
  std::size_t begin;
  bool is_float;  // has a fraction or an exponent
};

class Scanner {
 public:
  // Whether eight bytes of a string hold a quote, a backslash, a control byte or one past ASCII.
  static bool needs_attention(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t quote = w ^ (ones * '"');
    std::uint64_t slash = w ^ (ones * '\\');
    std::uint64_t control = (w - ones * 0x20) & ~w;
    return (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | control | w) & highs;
  }
  explicit Scanner(std::string_view text) : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

  std::string_view text() const { return text_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - text_.data()); }
  void seek(std::size_t offset) { p_ = text_.data() + offset; }
  bool at_end() const { return p_ >= end_; }
  char peek() const { return *p_; }
  void advance() { ++p_; }

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  template <class Fail>
  void literal(std::string_view word, Fail&& fail) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      fail(kUnexpectedToken, offset());
    }
    p_ += word.size();
  }

  template <class Fail>
  NumberToken number(Fail&& fail) {
    const char* start = p_;
    bool is_float = false;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) fail(kBadNumber, offset());
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      is_float = true;
      ++p_;
      if (p_ == end_ || !digit(*p_)) fail(kBadNumber, offset());
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      is_float = true;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) fail(kBadNumber, offset());
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    return NumberToken{std::string_view(start, static_cast<std::size_t>(p_ - start)),
                       static_cast<std::size_t>(start - text_.data()), is_float};
  }

  // Reads a string whose opening quote is at the current position; appends the decoded
  // text to `out` and leaves the position after the closing quote.
  template <class Fail>
  void string(std::string& out, Fail&& fail) {
    ++p_;  // opening quote
    for (;;) {
      const char* run = p_;
      // Copy plain ASCII eight bytes at a time while no byte needs a closer look.
      while (end_ - p_ >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_, 8);
        if (needs_attention(w)) break;
        p_ += 8;
      }
      while (p_ < end_) {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) fail(kUnterminatedString, offset());
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return;
      }
      if (c < 0x20) fail(kControlCharacter, offset());
      if (c >= 0x80) {
        std::size_t n = utf8_sequence(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
        if (n == 0) fail(kInvalidUtf8, offset());
        out.append(p_, n);
        p_ += n;
        continue;
      }
      escape(out, fail);
    }
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }


  template <class Fail>
  unsigned unit(Fail&& fail) {
    // p_ is at the first of four hexadecimal digits.
    std::size_t at = offset();
    if (end_ - p_ < 4) fail(kBadUnicodeEscape, at);
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_value(p_[i]);
      if (h < 0) fail(kBadUnicodeEscape, at);
      v = v * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return v;
  }

  template <class Fail>
  void escape(std::string& out, Fail&& fail) {
    ++p_;  // backslash
    if (p_ == end_) fail(kUnterminatedString, offset());
    char e = *p_++;
    switch (e) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': break;
      default: {
        // Reported just past the whole character that follows the backslash.
        --p_;
        std::size_t n = static_cast<unsigned char>(*p_) < 0x80 ? 1 : utf8_sequence(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
        p_ += n == 0 ? 1 : n;
        fail(kBadEscape, offset());
      }
    }
    unsigned cp = unit(fail);
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail(kUnpairedSurrogate, offset());
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail(kUnpairedSurrogate, offset());
      p_ += 2;
      unsigned low = unit(fail);
      if (low < 0xDC00 || low > 0xDFFF) fail(kUnpairedSurrogate, offset());
      cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
    }
    append_utf8(out, cp);
  }

  std::string_view text_;
  const char* p_;
  const char* end_;
};

}  // namespace calderix::json::scan
