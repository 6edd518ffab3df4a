// The program's JSON document type by name only: for headers that declare functions taking or
// answering a document. Files that read, build or hold one include core/json/json.hpp.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace calderix {

// Keys keep the order in which they were written or read.
using Json = nlohmann::ordered_json;

}  // namespace calderix
