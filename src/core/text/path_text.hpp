// The check a path typed by the user passes before a tool is run from it or a file is named by it.
#pragma once

#include <string_view>

namespace calderix {

// Throws UserError: "Use an absolute path." or "Paths may not contain '..'.".
void validate_absolute_path(std::string_view path);

}  // namespace calderix
