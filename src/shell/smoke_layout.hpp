// How the window's smoke check judges the EC2 workspace as the web view laid it out. The page
// measures its element boxes (CSS pixels, as getBoundingClientRect gives them) and this turns
// them into findings: the list and the detail side by side, both reaching the bottom of the
// window, the detail reaching its right edge, and the filter tabs inside the list with no count
// cut off. Each finding names the box it is about, so a failure says which one is wrong.
#pragma once

#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {

struct LayoutFinding {
  bool ok = false;
  std::string what;  // the expectation, then what was measured
};

// `measured`: {"window": {"width", "height"}, "rows": [instance ids], "opened": bool,
// "listText": the list's text, "list" / "detail" / "tabs": {"x", "y", "width", "height"} or null,
// "clippedTabs": [texts of the filter tabs whose content overflows them]}.
std::vector<LayoutFinding> judge_ec2_layout(const Json& measured);

}  // namespace calderix
