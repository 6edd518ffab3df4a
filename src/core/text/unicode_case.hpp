// Case folding of names shown in sorted lists: full Unicode lower-casing of UTF-8 text, so that
// "Ärger" sorts beside "ärger" and not after every ASCII name.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// Full Unicode lower-casing of a UTF-8 text (invalid bytes become U+FFFD first).
std::string unicode_lower(std::string_view text);

}  // namespace calderix
