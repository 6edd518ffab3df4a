/*
 * Tells whether the file at the program's path is still the one this process runs and, if not,
 * asks the new file for its version. read_installed_program compares the files first and starts a
 * process only after a replacement. When that run fails, the version stays empty while the
 * replacement is still reported.
 */
#include "desktop/installed_program.hpp"

#include <sys/stat.h>

#include "core/app_identity.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::desktop {

bool program_file_replaced(const std::filesystem::path& path, const std::filesystem::path& running_image) {
  struct stat running {};
  // stat follows the /proc link to the file in use even after its name was removed, so the old
  // file can still be compared.
  if (path.empty() || ::stat(running_image.c_str(), &running) != 0) return false;
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return true;  // removed since it was started
  // Both numbers are needed, as an inode number is unique only within its own device.
  return now.st_dev != running.st_dev || now.st_ino != running.st_ino;
}

std::optional<std::string> version_of_line(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  line = trim_whitespace(line);
  if (line.empty() || !is_valid_utf8(line)) return std::nullopt;
  // "calderix 1.0.7" is cut after its last space or tab; a line of one word is taken whole.
  const auto space = line.find_last_of(" \t");
  const std::string_view word = space == std::string_view::npos ? line : line.substr(space + 1);
  return truncate_chars(word, 80);
}

Task<std::optional<std::string>> version_printed_by(std::filesystem::path program, std::chrono::milliseconds timeout) {
  ToolInvocation run;
  run.program = program.string();
  run.arguments = {"--version"};
  run.environment = inherited_environment();
  run.timeout = timeout;
  run.output_cap = 4096;
  std::optional<ToolOutput> out;
  try {
    out = co_await run_tool(std::move(run));
  } catch (const ToolError&) {
    co_return std::nullopt;
  }
  if (out->exit_code != 0) co_return std::nullopt;
  co_return version_of_line(out->out);
}

Task<InstalledProgram> read_installed_program(std::filesystem::path program) {
  InstalledProgram answer;
  answer.running = std::string(kAppVersion);
  answer.replaced = program_file_replaced(program);
  if (answer.replaced) answer.installed = co_await version_printed_by(program);
  co_return answer;
}

}  // namespace calderix::desktop
