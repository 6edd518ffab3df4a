// The program's general JSON document type.
#pragma once

#include <nlohmann/json.hpp>

namespace calderix {

// Keys keep the order in which they were written or read.
using Json = nlohmann::ordered_json;

}  // namespace calderix
