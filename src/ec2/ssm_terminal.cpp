#include "ec2/ssm_terminal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "ec2/ec2_fields.hpp"
#include "ec2/ec2_instance.hpp"
#include "core/errors.hpp"
#include "core/files/private_temp.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/process/spawn_detached.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::ec2 {

namespace {

constexpr const char* kUnsafeProfile = "This profile name cannot be passed to a terminal safely. Copy the SSM command instead.";
constexpr const char* kInvalidRegion = "Choose a valid AWS region.";
constexpr const char* kBadToolPath = "The AWS CLI or Session Manager plugin path is not valid text.";
constexpr const char* kCouldNotOpen = "Could not open a terminal. Copy the SSM command and run it in your terminal instead.";

std::string prepare_failure(const std::string& reason) { return "Could not prepare the terminal session: " + reason; }

std::int64_t system_now_ns() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns < 0 ? 0 : static_cast<std::int64_t>(ns);
}

}  // namespace

Json to_json(const SsmTerminalLaunch& launch) {
  Json missing = Json::array();
  for (const auto& m : launch.missing) missing.push_back(Json{{"name", m.name}, {"installUrl", m.install_url}});
  Json j = Json::object();
  j["opened"] = launch.opened;
  j["missing"] = std::move(missing);
  return j;
}

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

bool is_terminal_safe_profile(std::string_view p) {
  if (p.empty() || p.size() > 128 || p.front() == '-') return false;
  return std::all_of(p.begin(), p.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '@' || c == '+';
  });
}

bool is_terminal_safe_region(std::string_view r) {
  if (r.empty() || r.size() > 32 || r.front() == '-' || r.back() == '-') return false;
  if (r.find('-') == std::string_view::npos) return false;
  return std::all_of(r.begin(), r.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::string ssm_script(std::string_view aws_path, std::string_view plugin_folder, std::string_view instance_id,
                       std::string_view profile, std::string_view region) {
  const std::string banner =
      fmt::format("Session Manager: {} ({}, {}). Type exit to end the session.", instance_id, profile, region);
  std::string s;
  s += "#!/bin/bash\n";
  s += "rm -f -- \"$0\"\n";
  s += "export PATH=" + shell_quote(plugin_folder) + ":\"$PATH\"\n";
  s += "printf '%s\\n' " + shell_quote(banner) + "\n";
  s += "exec " + shell_quote(aws_path) + " ssm start-session --target " + shell_quote(instance_id) + " --profile " +
       shell_quote(profile) + " --region " + shell_quote(region) + "\n";
  return s;
}

std::filesystem::path private_temp_folder() {
  if (auto dir = private_temp_dir()) return *dir;
  throw UserError(prepare_failure("there is no private folder for this user's short-lived files"));
}

TerminalLauncher TerminalLauncher::system(std::chrono::milliseconds grace) {
  TerminalLauncher l;
  l.start = [grace](const std::vector<std::string>& argv) { return spawn_detached(argv, grace); };
  l.now_ns = system_now_ns;
  l.find_tool = [](std::string_view name) { return find_executable(name); };
  return l;
}

std::optional<std::string> launch_ssm_terminal(const std::string& aws_path, const std::string& plugin_path,
                                               const std::string& instance_id, const std::string& profile,
                                               const std::string& region, const TerminalLauncher& launcher) {
  const std::filesystem::path plugin(plugin_path);
  const std::string plugin_folder = plugin.has_parent_path() ? plugin.parent_path().string() : std::string();
  if (!is_valid_utf8(aws_path) || plugin_folder.empty() || !is_valid_utf8(plugin_folder)) return std::string(kBadToolPath);

  std::filesystem::path folder;
  try {
    folder = launcher.folder ? *launcher.folder : private_temp_folder();
  } catch (const UserError& e) {
    return std::string(e.what());
  }
  const std::int64_t ns = launcher.now_ns ? std::max<std::int64_t>(launcher.now_ns(), 0) : 0;
  const std::filesystem::path script = folder / fmt::format("calderix-ssm-{}-{}.command", instance_id, ns);

  const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return prepare_failure(std::strerror(errno));
  const std::string content = ssm_script(aws_path, plugin_folder, instance_id, profile, region);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return prepare_failure(reason);
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);

  const std::vector<std::string> argv = {"x-terminal-emulator", "-e", script.string()};
  const auto failed = launcher.start ? launcher.start(argv) : std::optional<std::string>("no terminal launcher");
  if (failed) {
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    return std::string(kCouldNotOpen);
  }
  return std::nullopt;
}

SsmTerminalLaunch open_ssm_session(std::string_view profile_arg, std::string_view region_arg, std::string_view instance,
                                   const TerminalLauncher& launcher) {
  const std::string id = parse_instance_id(instance);
  const std::string profile(trim_whitespace(profile_arg));
  if (!is_terminal_safe_profile(profile)) throw UserError(kUnsafeProfile);
  const std::string region(trim_whitespace(region_arg));
  if (!is_terminal_safe_region(region)) throw UserError(kInvalidRegion);

  const auto aws = launcher.find_tool("aws");
  const auto plugin = launcher.find_tool("session-manager-plugin");
  SsmTerminalLaunch result;
  if (!aws) result.missing.push_back({kAwsCliName, kAwsCliInstallUrl});
  if (!plugin) result.missing.push_back({kPluginName, kPluginInstallUrl});
  if (!result.missing.empty()) return result;

  if (auto failure = launch_ssm_terminal(*aws, *plugin, id, profile, region, launcher)) throw UserError(*failure);
  result.opened = true;
  return result;
}

}  // namespace calderix::ec2
