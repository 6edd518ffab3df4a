// Finding the command-line tools the program drives (aws, session-manager-plugin, sops,
// terraform): the folders of PATH first, then fixed folders of the usual install places.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix {

// Where to look; by default taken from the process environment (PATH, HOME).
struct LookupEnvironment {
  std::optional<std::string> path;
  std::optional<std::string> home;
  // In place of find_executable's fixed folders (and the home's), when given: a test of a tool
  // that is missing must not find the one installed on the machine.
  std::optional<std::vector<std::string>> fixed_folders;
  static LookupEnvironment current();
};

// The full path of the first executable regular file named `tool` (symbolic links
// followed) in PATH, then /opt/homebrew/bin, /usr/local/bin, /usr/bin,
// /usr/local/sessionmanagerplugin/bin, ~/.local/bin and /snap/bin. Relative and empty
// PATH entries are skipped. None when no folder has it.
std::optional<std::string> find_executable(std::string_view tool,
                                           const LookupEnvironment& env = LookupEnvironment::current());

// The full path of the first executable regular file named `tool` in the absolute folders
// of `path` (a PATH value), and nowhere else. None when no folder has it.
std::optional<std::string> find_on_path(std::string_view tool, std::string_view path);

// The tool's path for sops and terraform: the configured path when one is given (trimmed;
// it must be absolute, without "..", and an executable regular file), otherwise the first
// match in PATH, /opt/homebrew/bin, /usr/local/bin, /usr/bin, /bin, /usr/sbin, /sbin,
// /snap/bin, ~/.local/bin and ~/bin. Throws UserError with the sentence for the user.
std::string resolve_tool_path(std::string_view tool, const std::optional<std::string>& configured,
                              const LookupEnvironment& env = LookupEnvironment::current());

// The fixed folders searched by resolve_tool_path after PATH, in order (the home folders
// included when the home is known); tool environments put them after the tool's own folder.
std::vector<std::string> tool_search_folders(const LookupEnvironment& env = LookupEnvironment::current());

// True for a regular file (links followed) with at least one execute bit.
bool is_executable_file(const std::string& path);

}  // namespace calderix
