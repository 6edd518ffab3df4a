// The Session Manager terminal launcher: a self-deleting script that runs
// `aws ssm start-session` for one instance, opened in the user's terminal with
// `x-terminal-emulator -e SCRIPT`.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::ec2 {

struct MissingTool {
  std::string name;
  std::string install_url;
};

struct SsmTerminalLaunch {
  bool opened = false;
  std::vector<MissingTool> missing;
};

Json to_json(const SsmTerminalLaunch& launch);

inline constexpr const char* kAwsCliName = "AWS CLI";
inline constexpr const char* kAwsCliInstallUrl = "https://docs.aws.amazon.com/cli/latest/userguide/getting-started-install.html";
inline constexpr const char* kPluginName = "Session Manager plugin";
inline constexpr const char* kPluginInstallUrl =
    "https://docs.aws.amazon.com/systems-manager/latest/userguide/session-manager-working-with-install-plugin.html";

// One word for the shell: the text in single quotes, each inner quote written as '\''.
std::string shell_quote(std::string_view text);

// 1 to 128 bytes of ASCII letters, digits and . _ - @ +, not beginning with "-".
bool is_terminal_safe_profile(std::string_view profile);
// 1 to 32 bytes of a-z, 0-9 and "-", not beginning or ending with "-", holding a "-".
bool is_terminal_safe_region(std::string_view region);

// The five lines of the script.
std::string ssm_script(std::string_view aws_path, std::string_view plugin_folder, std::string_view instance_id,
                       std::string_view profile, std::string_view region);

// How long the terminal is watched after it starts: one that fails at once (no display, no
// terminal program behind the name) ends within this time with a non-zero status.
inline constexpr std::chrono::milliseconds kTerminalGrace{800};

// What the launcher uses from the system; tests replace each part.
struct TerminalLauncher {
  // The folder the script goes into; none: private_temp_folder().
  std::optional<std::filesystem::path> folder;
  // Starts the terminal detached (argv only); none when it started and did not fail at once,
  // else the reason.
  std::function<std::optional<std::string>(const std::vector<std::string>&)> start;
  // Nanoseconds since the Unix epoch (0 before it).
  std::function<std::int64_t()> now_ns;
  // Finds a tool by name ("aws", "session-manager-plugin").
  std::function<std::optional<std::string>(std::string_view)> find_tool;

  // The real system; the terminal is watched for `grace` after it starts.
  static TerminalLauncher system(std::chrono::milliseconds grace = kTerminalGrace);
};

// This user's folder for short-lived private files (core/files/private_temp.hpp:
// $XDG_RUNTIME_DIR/<bundle id>, else under the user's cache folder; never a name in the shared
// /tmp that another user could take first). Throws UserError with the could-not-prepare
// sentence when there is none this user alone owns.
std::filesystem::path private_temp_folder();

// Writes the script and opens it; none on success, else the sentence for the user.
std::optional<std::string> launch_ssm_terminal(const std::string& aws_path, const std::string& plugin_path,
                                               const std::string& instance_id, const std::string& profile,
                                               const std::string& region, const TerminalLauncher& launcher);

// The whole command after the arguments are read: checks, tool lookup, launch. Throws
// UserError with the sentence on refusal.
SsmTerminalLaunch open_ssm_session(std::string_view profile, std::string_view region, std::string_view instance,
                                   const TerminalLauncher& launcher);

}  // namespace calderix::ec2
