// Reading the fields of a CloudWatch Logs or Lambda answer into the page's values: a missing
// field, or one of another JSON type, reads as null.
#pragma once

#include <string_view>

#include "core/json/json.hpp"

namespace calderix::logs {

// The field when it is a string, else null.
Json text_field(const Json& object, std::string_view key);
// The field when it is an integer (a whole float is taken as its integer), else null.
Json integer_field(const Json& object, std::string_view key);
// The field's array, or an empty one.
const Json& array_field(const Json& object, std::string_view key);

}  // namespace calderix::logs
