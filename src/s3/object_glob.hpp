// The glob patterns of object search: "*" matches a run of characters other than "/", brace
// groups such as {2023,2024} stand for their alternatives. Groups do not nest: a group ends
// at the first "}" after its "{", and a "{" without a closing "}" is an ordinary character.
// Matching is on bytes and case-sensitive; "?", "[" and "]" are ordinary characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calderix::s3 {

// The alternatives the pattern's brace groups stand for, in order (at least one).
std::vector<std::string> expand_braces(std::string_view pattern);

// True when the key matches any alternative of the pattern.
bool match_object_glob(std::string_view pattern, std::string_view key);

// The pattern's characters before its first "*" or "{": the listing prefix of a glob search.
std::string_view glob_literal_prefix(std::string_view pattern);

}  // namespace calderix::s3
