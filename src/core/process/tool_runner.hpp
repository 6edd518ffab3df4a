// Runs an external program to completion: argv only (never a shell), an absolute path,
// a complete environment of the caller's, optional standard input, output collected,
// and a time-out that kills the child's whole process group.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/runtime.hpp"

namespace calderix {

struct ToolInvocation {
  std::string program;                                          // absolute path of the executable
  std::vector<std::string> arguments;                           // argv[1..], passed as they are
  std::vector<std::pair<std::string, std::string>> environment;  // the child's whole environment
  std::optional<std::string> input;                             // standard input; none: the null device
  std::optional<std::string> working_dir;                       // none: the program's own
  std::chrono::steady_clock::duration timeout = std::chrono::seconds(120);
  // Bytes kept of each output; the rest is read and dropped so the child never blocks.
  std::size_t output_cap = 64u << 20;
  // Called with each piece of standard output or error as it arrives (on the runner's
  // executor), for a caller that shows what a running tool prints; none: nothing is called.
  std::function<void(std::string_view piece)> on_output;
};

struct ToolOutput {
  std::string out;              // standard output
  std::string err;              // standard error
  std::optional<int> exit_code;  // none when the child was ended by a signal
  std::optional<int> signal;     // the signal that ended it
  bool out_truncated = false;
  bool err_truncated = false;
};

class ToolError : public UserError {
 public:
  enum class Kind { CouldNotStart, TimedOut, FailedToRun };
  ToolError(Kind kind, const std::string& tool);
  Kind kind;
};

// This process's own environment as name and value pairs, for a child that inherits it.
std::vector<std::pair<std::string, std::string>> inherited_environment();

// The last component of a program path, invalid UTF-8 replaced by U+FFFD.
std::string tool_name(const std::string& program);

// Runs the tool; completes when the child has ended (ToolOutput; a non-zero exit is not
// an error) or the time-out has passed. Throws ToolError with "Could not start {}.",
// "{} timed out." or "{} failed to run.". A run abandoned by its caller (cancelled) or
// timed out kills the child's process group.
Task<ToolOutput> run_tool(ToolInvocation invocation);

// Ignores SIGPIPE for the whole process (idempotent); run_tool calls it.
void ignore_sigpipe();

}  // namespace calderix
