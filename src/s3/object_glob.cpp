#include "s3/object_glob.hpp"

namespace calderix::s3 {

namespace {

void expand_into(std::string_view pattern, std::vector<std::string>& out) {
  const auto open = pattern.find('{');
  const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
  if (close == std::string_view::npos) {
    out.emplace_back(pattern);
    return;
  }
  const std::string_view prefix = pattern.substr(0, open);
  const std::string_view inner = pattern.substr(open + 1, close - open - 1);
  const std::string_view suffix = pattern.substr(close + 1);
  std::size_t start = 0;
  for (;;) {
    const auto comma = inner.find(',', start);
    const std::string_view piece = inner.substr(start, comma == std::string_view::npos ? inner.npos : comma - start);
    std::string alternative;
    alternative.reserve(prefix.size() + piece.size() + suffix.size());
    alternative.append(prefix).append(piece).append(suffix);
    expand_into(alternative, out);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

bool match_alternative(std::string_view p, std::string_view t) {
  if (t.empty()) return p.find_first_not_of('*') == std::string_view::npos;
  std::size_t i = 0, j = 0;
  bool star = false;
  std::size_t star_j = 0, star_i = 0;
  while (i < t.size()) {
    if (j < p.size() && p[j] == t[i]) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = true;
      star_j = j;
      star_i = i;
      ++j;
    } else if (star && star_i < t.size() && t[star_i] != '/') {
      ++star_i;
      i = star_i;
      j = star_j + 1;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  return j == p.size();
}

}  // namespace

std::vector<std::string> expand_braces(std::string_view pattern) {
  std::vector<std::string> out;
  expand_into(pattern, out);
  return out;
}

bool match_object_glob(std::string_view pattern, std::string_view key) {
  for (const auto& alternative : expand_braces(pattern)) {
    if (match_alternative(alternative, key)) return true;
  }
  return false;
}

std::string_view glob_literal_prefix(std::string_view pattern) {
  return pattern.substr(0, pattern.find_first_of("*{"));
}

}  // namespace calderix::s3
