/*
 * Scans a directory for a render node this process may read and write.
 */
#include "shell/gpu_presence.hpp"

#include <unistd.h>

#include <string_view>
#include <system_error>

namespace calderix {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // With the error_code overloads a missing or unreadable directory ends the loop and answers
  // false instead of throwing.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!std::string_view(name).starts_with("renderD")) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace calderix
