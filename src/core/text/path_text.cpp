#include "core/text/path_text.hpp"

#include "core/errors.hpp"

namespace calderix {

void validate_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') throw UserError("Use an absolute path.");
  for (std::size_t start = 0; start <= path.size();) {
    auto end = path.find('/', start);
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") {
      throw UserError("Paths may not contain '..'.");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace calderix
