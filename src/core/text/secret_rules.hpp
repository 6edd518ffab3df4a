// What the files of the secret classifier share (secret_text.cpp, secret_names.cpp,
// secret_shapes.cpp, secret_quick_test.cpp): character classes, the check for a value masked
// already, and the rewriter each pass builds its output with. Included by those files only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/secret_text.hpp"

namespace calderix::secret_rules {

inline bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
inline bool is_key_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_base64url_char(char c) { return is_alnum(c) || c == '-' || c == '_'; }
inline bool is_base64_char(char c) { return is_base64url_char(c) || c == '+' || c == '/' || c == '='; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letters and digits of `text` from `at` on, lower-cased and without the other characters
// between them, begin with `word` (lower-case letters and digits): the folded match that
// names and the quick test use, without folding the text first.
inline bool folded_starts_with(std::string_view text, std::size_t at, std::string_view word) {
  std::size_t k = 0;
  for (std::size_t i = at; i < text.size() && k < word.size(); ++i) {
    const char c = text[i];
    if (!is_alnum(c)) continue;
    if (lower(c) != word[k]) return false;
    ++k;
  }
  return k == word.size();
}

// The text at `at` is a mark an earlier pass (or an earlier cleaning) wrote.
inline bool is_masked(std::string_view text, std::size_t at, const SecretMarks& m) {
  const std::string_view rest = text.substr(at < text.size() ? at : text.size());
  return rest.starts_with("[redacted") || rest.starts_with(m.value) || rest.starts_with(m.access_key) ||
         rest.starts_with(m.private_key);
}

// Builds the output of a pass only once it has something to replace; replacements come in
// text order.
class Rewriter {
 public:
  explicit Rewriter(std::string_view text) : text_(text) {}
  void replace(std::size_t begin, std::size_t end, std::string_view with) {
    if (!changed_) {
      out_.reserve(text_.size());
      changed_ = true;
    }
    out_.append(text_.substr(done_, begin - done_));
    out_.append(with);
    done_ = end;
  }
  void replace_rest(std::size_t at, std::string_view with) { replace(at, text_.size(), with); }
  // Where the text has been consumed up to: a later replacement must not start before it.
  std::size_t done() const { return done_; }
  void finish(std::string& target) {
    if (!changed_) return;
    out_.append(text_.substr(done_));
    target = std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t done_ = 0;
  bool changed_ = false;
};

// A name with the escapes that can hide its letters undone: "%50" (percent-encoding) and
// "\u0050" (JSON) become the character they stand for when it is a letter, a digit, "_" or
// "-". `width` is the length of the escape at `at`, 0 when there is none.
char escaped_key_char(std::string_view text, std::size_t at, std::size_t& width);

// The value shapes that are secret whatever their key, and command-line passwords.
// Whether one of the shapes' prefixes starts a word at `i` (the quick test's opening for them).
bool value_shape_opens_at(std::string_view text, std::size_t i);
// The first two bytes of the shapes' prefixes, hashed into a set of 4,096 bits: a caller looks
// closer only where the two bytes at `i` may open one, which is seldom in ordinary text.
extern const std::array<std::uint64_t, 64> kValueShapePairs;
constexpr unsigned value_shape_pair(char first, char second) {
  return (static_cast<unsigned char>(first) * 67u + static_cast<unsigned char>(second)) & 4095u;
}
inline bool may_open_value_shape(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return false;
  const unsigned h = value_shape_pair(text[i], text[i + 1]);
  return (kValueShapePairs[h >> 6] >> (h & 63)) & 1;
}
void redact_value_shapes(std::string& s, const SecretMarks& m);
void redact_command_lines(std::string& s, const SecretMarks& m);

// False when no rule of the classifier can change the text.
bool may_hold_secret_text(std::string_view text);

}  // namespace calderix::secret_rules
