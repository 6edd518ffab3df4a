// The problem report: a mail with the program's version, the system's version and the last
// lines of the application log, opened in the user's mail program through a mailto: link.
// Nothing is sent by the program itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix {

inline constexpr std::string_view kSupportAddress = "support@calderix.dev";

struct ProblemReportSettings {
  std::string version;                               // the application's version
  std::string support_address;                       // recipient, and named in the failure text
  std::filesystem::path log_file;                    // calderix.log
  std::filesystem::path os_release = "/etc/os-release";
  std::string opener = "xdg-open";                   // found through PATH
};

// Linux refuses a single program argument of 128 KiB or more (with its terminating NUL).
inline constexpr std::size_t kMaxArgumentBytes = 128 * 1024 - 1;
inline constexpr std::size_t kReportLogLines = 50;

// Every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// "NAME VERSION_ID" from os-release, each "unknown"-safe: "Debian GNU/Linux 12".
std::string os_version(const std::filesystem::path& os_release);

// The mailto: address of the report. The log tail keeps its newest lines and drops the
// oldest ones until the address fits in one program argument.
std::string problem_report_address(const ProblemReportSettings& settings);

// The program's own settings: its version, the support address, its log file.
ProblemReportSettings default_problem_report_settings();

// Command `report_problem`: opens the mail; null, or UserError
// "Could not open your mail app. Write to {} instead."
Json report_problem(const ProblemReportSettings& settings);

}  // namespace calderix
