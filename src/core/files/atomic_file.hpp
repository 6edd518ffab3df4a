// Replacing a whole file so that readers see the old or the new content, never a mix.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace calderix {

// A save refused for want of room (ENOSPC, EDQUOT): what() is the sentence, which ends in
// ": the disk is full.". Callers that word the failure themselves can tell it apart.
class DiskFullError : public UserError {
 public:
  using UserError::UserError;
};

// "Could not write to {folder}: the disk is full.": the one sentence of a folder that has no
// room left, for every store that writes below the data folder.
std::string disk_full_text(const std::filesystem::path& folder);

struct ReplaceMode {
  // Permission bits for a target that does not exist yet.
  unsigned default_mode = 0600;
  // true: always give the file default_mode; false: an existing target keeps its bits.
  bool force = false;
};

// Writes `content` to a temporary file ".calderix-XXXXXX.tmp" beside `target`, syncs it,
// sets its mode and renames it over the target. On failure the target is unchanged, no
// temporary file is left, and a UserError says what failed: "Invalid destination path.",
// "Could not write to {folder}.", "Could not write the file." or "Could not replace {target}.";
// on a full disk a DiskFullError "Could not write to {folder}: the disk is full." or "Could not
// write the file: the disk is full.".
void replace_file_atomically(const std::filesystem::path& target, std::string_view content, ReplaceMode mode = {});

// Removes the temporary files ".calderix-*.tmp" of `folder` last changed before `cutoff`: what
// a save cut short (a kill, a crash, a full disk) left behind. Answers how many went.
std::size_t remove_stale_temp_files(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff);

}  // namespace calderix
