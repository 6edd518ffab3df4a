// Finding a managed file by its id, in the workspace's own records and in the deploy code's
// copies alike; a file that is gone is refused with the one sentence the pages show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"

namespace calderix::secrets {

inline constexpr std::string_view kManagedFileGone = "That managed file no longer exists. Reload the workspace.";

// The first file with the id; UserError(kManagedFileGone) when none has it.
template <class File>
const File& managed_file_with_id(const std::vector<File>& files, std::string_view id) {
  for (const auto& file : files)
    if (file.id == id) return file;
  throw UserError(std::string(kManagedFileGone));
}

}  // namespace calderix::secrets
