// Runs the credential_process command of a profile: argv only, never through a shell.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.hpp"

namespace calderix::aws {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when ended by a signal or killed at the time limit
  bool timed_out = false;
};

// Splits a command line the way a POSIX shell splits words: blanks separate words, single
// quotes keep everything, double quotes keep everything but \" and \\, a backslash escapes
// the next character. No expansion of any kind.
std::vector<std::string> split_command_line(std::string_view line);

// Runs argv (argv[0] looked up on path_var when it holds no "/") with standard input from
// the null device, on a thread of its own. Throws std::runtime_error when it cannot start.
Task<ProcessResult> run_process(std::vector<std::string> argv, std::string path_var, std::chrono::milliseconds timeout);

}  // namespace calderix::aws
