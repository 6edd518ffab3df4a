// Reading the RDS query-protocol answers as the client hands them over (XML turned into JSON):
// lists wrapped in their element name, texts, whole numbers and flags written as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::postgres::rds {

// The entries of a wrapped list: node[list][item] as an array or one lone entry, or node[list]
// when it is already an array. None when absent.
std::vector<const Json*> wrapped_entries(const Json& node, std::string_view list, std::string_view item);

// A text member that is present and not empty.
std::optional<std::string> non_empty_text(const Json& node, std::string_view key);

// A whole number written as text or as a number; none when absent or unreadable.
std::optional<std::int64_t> whole_number(const Json& node, std::string_view key);

// A flag written "true"/"false" (or as a boolean); none when absent.
std::optional<bool> flag(const Json& node, std::string_view key);

}  // namespace calderix::postgres::rds
