// Reading members of AWS answers held as JSON: a member by key, a text member, and the entries
// of a list that the XML protocols give as an array, or as one lone value when it has one entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::json {

// The member, or null when the node is not an object or has no such member.
const Json* member(const Json& node, std::string_view key);

// The member's text; none when absent or not a string.
std::optional<std::string> text(const Json& node, std::string_view key);

// The entries of a list value in order: an array's elements, or a lone value as one entry;
// none for null or no value.
std::vector<const Json*> entries(const Json* list);

}  // namespace calderix::json
