// Whether the program file under the running window was replaced (an upgrade installed a new
// one at the same path) and which version that file is, so that the window can say a restart is
// due instead of offering the update the user has just installed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"

namespace calderix::desktop {

struct InstalledProgram {
  std::string running;                   // the version this process runs
  std::optional<std::string> installed;  // the version the program file now prints; none unknown
  bool replaced = false;                 // the file at the program's path is not the running one
};

// True when `path` no longer names the file `running_image` was started from (another file was
// put in its place, or it is gone); false while it is the same file, or when neither can be read.
bool program_file_replaced(const std::filesystem::path& path,
                           const std::filesystem::path& running_image = "/proc/self/exe");

// The version a program's `--version` line names (its last word): "calderix 1.0.7" gives
// "1.0.7"; none for an empty or unreadable line.
std::optional<std::string> version_of_line(std::string_view output);

// Runs `program --version` (given up after `timeout`) and reads its version; none when it
// cannot be run or prints none.
Task<std::optional<std::string>> version_printed_by(std::filesystem::path program,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The running version, and when the program file was replaced, the version now installed there.
Task<InstalledProgram> read_installed_program(std::filesystem::path program);

}  // namespace calderix::desktop

CALDERIX_RECORD(calderix::desktop::InstalledProgram, "InstalledProgram", false, required("running", &A::running),
                optional("installed", &A::installed), required("replaced", &A::replaced));
