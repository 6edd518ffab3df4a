/*
 * Matches object keys against glob patterns in two stages. Brace groups are first expanded into a
 * bounded list of plain alternatives, which then hold only literals and stars. A key is tried
 * against them in turn until one fits. A compiled glob keeps that list, so testing many keys
 * expands the pattern once.
 */
#include "s3/object_glob.hpp"

namespace calderix::s3 {

namespace {

// False once more than `limit` alternatives would be needed; what was made so far is left in out.
bool expand_into(std::string_view pattern, std::vector<std::string>& out, std::size_t limit) {
  const auto open = pattern.find('{');
  const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
  // With no complete group left the pattern is a finished alternative. The limit is tested before
  // adding, so exactly `limit` alternatives still succeed.
  if (close == std::string_view::npos) {
    if (out.size() >= limit) return false;
    out.emplace_back(pattern);
    return true;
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
    // Rescanning the joined text expands the groups in the suffix: "{a,b}{1,2}" first gives
    // "a{1,2}", then a1, a2, b1, b2. Each level drops one closing brace, so the recursion ends. An
    // empty piece counts too: "{,x}y" gives "y" and "xy".
    if (!expand_into(alternative, out, limit)) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

// Walks both strings and, on a mismatch, lets the latest star take one more byte. For "a*c" and
// "abcc" the star first takes nothing, then "b", then "bc", after which the final "c" fits.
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

std::optional<std::vector<std::string>> expand_braces(std::string_view pattern, std::size_t limit) {
  std::vector<std::string> out;
  if (!expand_into(pattern, out, limit)) return std::nullopt;
  return out;
}

std::optional<ObjectGlob> ObjectGlob::compile(std::string_view pattern) {
  auto alternatives = expand_braces(pattern, kMaxGlobAlternatives);
  if (!alternatives) return std::nullopt;
  ObjectGlob glob;
  glob.alternatives_ = std::move(*alternatives);
  return glob;
}

bool ObjectGlob::matches(std::string_view key) const {
  for (const auto& alternative : alternatives_) {
    if (match_alternative(alternative, key)) return true;
  }
  return false;
}

bool match_object_glob(std::string_view pattern, std::string_view key) {
  const auto glob = ObjectGlob::compile(pattern);
  return glob && glob->matches(key);
}

std::string_view glob_literal_prefix(std::string_view pattern) {
  // An unclosed "{" also ends the prefix although it matches literally: "a{b" gives "a", which
  // only makes the listing broader.
  return pattern.substr(0, pattern.find_first_of("*{"));
}

}  // namespace calderix::s3
