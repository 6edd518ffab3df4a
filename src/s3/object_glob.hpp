// The glob patterns of object search: "*" matches a run of characters other than "/", brace
// groups such as {2023,2024} stand for their alternatives. Groups do not nest: a group ends
// at the first "}" after its "{", and a "{" without a closing "}" is an ordinary character.
// Matching is on bytes and case-sensitive; "?", "[" and "]" are ordinary characters.
// A pattern stands for at most kMaxGlobAlternatives alternatives: groups multiply, so a few
// dozen of them would otherwise stand for millions of patterns; a broader one is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::s3 {

inline constexpr std::size_t kMaxGlobAlternatives = 1024;

// The alternatives the pattern's brace groups stand for, in order (at least one); none when
// there would be more than `limit`. The work done is bounded by the limit, not by the pattern.
std::optional<std::vector<std::string>> expand_braces(std::string_view pattern, std::size_t limit = kMaxGlobAlternatives);

// A pattern expanded once, to be matched against many keys.
class ObjectGlob {
 public:
  // None when the pattern stands for more than kMaxGlobAlternatives alternatives.
  static std::optional<ObjectGlob> compile(std::string_view pattern);
  // True when the key matches any alternative.
  bool matches(std::string_view key) const;

 private:
  std::vector<std::string> alternatives_;
};

// True when the key matches any alternative of the pattern; false for a refused pattern.
bool match_object_glob(std::string_view pattern, std::string_view key);

// The pattern's characters before its first "*" or "{": the listing prefix of a glob search.
std::string_view glob_literal_prefix(std::string_view pattern);

}  // namespace calderix::s3
