// Precompiled for every target of the program: the standard library and fmt. Asio, Beast and
// nlohmann-json stay out: a header this large costs each file more to load and to emit than it
// saves in parsing, and files include what they use.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
