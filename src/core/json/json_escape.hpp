// A string's JSON form without its quotes: '"', '\' and the control characters escaped (the
// short forms where JSON has one, \u00xx otherwise), every other byte as it is. The form
// nlohmann's dump writes without ensure_ascii, for text that is valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace calderix::json {

void append_escaped(std::string& out, std::string_view s);

}  // namespace calderix::json
