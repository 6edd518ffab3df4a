// The program's JSON document type by name only: for headers that declare functions taking or
// answering a document. Files that read, build or hold one include core/json/json.hpp.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace calderix {

template <class T>
struct JsonAllocator;

// Keys keep the order in which they were written or read; nodes come from JsonAllocator
// (core/json/json_allocator.hpp).
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t,
                                  double, JsonAllocator>;

}  // namespace calderix
