/*
 * Builds an ordered list of folders and answers the first one that holds an executable regular
 * file of the given name. The searches differ in the list they build and share one matching loop,
 * so PATH entries win over the fixed folders appended after them. A configured path that is not
 * blank skips the search altogether. Nothing is cached: each call looks at the file system again.
 */
#include "core/process/executable_lookup.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "core/errors.hpp"
#include "core/text/path_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix {

namespace {

// Keeps order and duplicates: "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
std::vector<std::string> path_entries(std::string_view rest) {
  std::vector<std::string> out;
  for (;;) {
    auto colon = rest.find(':');
    // With no colon left, npos as the length takes the whole remainder, so the last entry is
    // handled before the loop ends.
    std::string_view entry = rest.substr(0, colon);
    // An empty or relative entry would make the answer depend on the current folder.
    if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

std::string join(const std::string& folder, std::string_view tool) {
  // The root folder gives "/sops", not "//sops".
  if (!folder.empty() && folder.back() == '/') return folder + std::string(tool);
  return folder + "/" + std::string(tool);
}

std::optional<std::string> first_match(std::string_view tool, const std::vector<std::string>& folders) {
  // A name with a slash would escape the folder.
  if (tool.empty() || tool.find('/') != std::string_view::npos) return std::nullopt;
  for (const auto& folder : folders) {
    std::string candidate = join(folder, tool);
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

LookupEnvironment LookupEnvironment::current() {
  LookupEnvironment env;
  if (const char* p = std::getenv("PATH")) env.path = p;
  // An empty HOME counts as unknown; join would otherwise turn it into "/.local/bin".
  if (const char* h = std::getenv("HOME"); h && *h) env.home = h;
  return env;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // One execute bit of owner, group or others is enough, so 0744 passes for a user who is not the
  // owner and may still be refused at exec.
  return S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::optional<std::string> find_executable(std::string_view tool, const LookupEnvironment& env) {
  std::vector<std::string> folders = env.path ? path_entries(*env.path) : std::vector<std::string>();
  // Even an empty list replaces the fixed folders, leaving PATH alone to be searched.
  if (env.fixed_folders) {
    folders.insert(folders.end(), env.fixed_folders->begin(), env.fixed_folders->end());
    return first_match(tool, folders);
  }
  for (const char* f : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/usr/local/sessionmanagerplugin/bin"}) {
    folders.emplace_back(f);
  }
  if (env.home) folders.push_back(join(*env.home, ".local/bin"));
  folders.emplace_back("/snap/bin");
  return first_match(tool, folders);
}

std::optional<std::string> find_on_path(std::string_view tool, std::string_view path) {
  return first_match(tool, path_entries(path));
}

std::vector<std::string> tool_search_folders(const LookupEnvironment& env) {
  std::vector<std::string> folders = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin",
                                      "/usr/sbin",         "/sbin",          "/snap/bin"};
  if (env.home) {
    folders.push_back(join(*env.home, ".local/bin"));
    folders.push_back(join(*env.home, "bin"));
  }
  return folders;
}

std::string resolve_tool_path(std::string_view tool, const std::optional<std::string>& configured,
                              const LookupEnvironment& env) {
  if (configured) {
    std::string_view candidate = trim_whitespace(*configured);
    // A blank setting counts as none and falls through to the search.
    if (!candidate.empty()) {
      validate_absolute_path(candidate);
      std::string path(candidate);
      // A configured path that fails ends in an error, not in a search that could pick another
      // copy of the tool.
      if (!is_executable_file(path)) {
        throw UserError("The configured " + std::string(tool) + " path is not an executable file.");
      }
      return path;
    }
  }
  std::vector<std::string> folders = env.path ? path_entries(*env.path) : std::vector<std::string>();
  for (auto& f : tool_search_folders(env)) folders.push_back(std::move(f));
  if (auto found = first_match(tool, folders)) return *found;
  throw UserError(std::string(tool) + " was not found. Install it or set its path in Secrets settings.");
}

}  // namespace calderix
