// Runs the credential_process command of a profile on the tool runner: argv only, never
// through a shell, standard input from the null device, within a time limit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.hpp"

namespace calderix::aws {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when ended by a signal
};

// Splits a command line the way a POSIX shell splits words: blanks separate words, single
// quotes keep everything, double quotes keep everything but \" and \\, a backslash escapes
// the next character. No expansion of any kind.
std::vector<std::string> split_command_line(std::string_view line);

// Runs argv (argv[0] looked up in the folders of path_var when it holds no "/", taken from
// the current folder when relative) with this process's environment. Throws ToolError:
// "Could not start {}." (also when the program is not found), "{} timed out." past the limit.
Task<ProcessResult> run_process(std::vector<std::string> argv, std::string path_var, std::chrono::milliseconds timeout);

}  // namespace calderix::aws
