/*
 * Tests the entries of the action table against one wildcard pattern, using a single remembered
 * star instead of recursion. match_write_actions lower-cases both sides first, since the matcher
 * compares exact bytes.
 */
#include "lambda/data_writing_actions.hpp"

#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"

namespace calderix::lambda {

bool matches_action_pattern(std::string_view action, std::string_view pattern) {
  std::size_t a = 0, p = 0;
  std::size_t star = std::string_view::npos, star_from = 0;
  while (a < action.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == action[a])) {
      ++a;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p;
      star_from = a;
      ++p;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more byte: "s3:*object" against "s3:putobject"
      // retries until "object" lines up.
      a = ++star_from;
      p = star + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> match_write_actions(std::string_view pattern) {
  std::vector<std::string> granted;
  const std::string_view trimmed = trim_whitespace(pattern);
  // A blank pattern grants nothing.
  if (trimmed.empty()) return granted;
  const std::string lower = ascii_lower(trimmed);
  for (std::string_view action : kDataWritingActions) {
    if (matches_action_pattern(ascii_lower(action), lower)) granted.emplace_back(action);
  }
  return granted;
}

}  // namespace calderix::lambda
