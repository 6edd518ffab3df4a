// A topic's configuration as MSK describes it: Base64 of a JSON object of names and values.
#pragma once

#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix::kafka {

// The configuration as [name, value] pairs sorted by name, values that are not strings written
// as JSON; an empty array for anything that is not Base64 of a JSON object.
Json parse_topic_configs(std::string_view base64);

}  // namespace calderix::kafka
