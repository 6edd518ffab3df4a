// The program's general JSON document type, complete.
#pragma once

#include <nlohmann/json.hpp>

#include "core/json/json_allocator.hpp"
#include "core/json/json_fwd.hpp"
