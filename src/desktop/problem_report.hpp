// The problem report: a mail with the program's version, the system's version and the last
// lines of the application log, opened in the user's mail program through a mailto: link.
// Nothing is sent by the program itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>


namespace calderix::desktop {

inline constexpr std::string_view kSupportAddress = "support@calderix.dev";

struct ProblemReportSettings {
  std::string version;                               // the application's version
  std::string support_address;                       // recipient, and named in the failure text
  std::filesystem::path log_file;                    // calderix.log
  std::filesystem::path os_release = "/etc/os-release";
  std::string opener = "xdg-open";                   // found through PATH
  std::chrono::milliseconds opener_watch{3000};      // how long a failing opener is waited for
  std::filesystem::path saved_report;                // where the report goes when no mail app opens
};

// The line above the log tail: what the lines were checked for, each kind one the secret
// classifier has rules for (core/text/secret_text.hpp).
inline constexpr std::string_view kReportLogHeading =
    "Recent warnings and errors. Before they were put in this report these lines were checked for passwords, "
    "tokens, keys, cookies and credentials under secret names, access keys, private keys, web tokens, provider "
    "tokens (GitHub, Stripe, Google, Slack, Vault), webhook and signed links, connection strings and passwords in "
    "links and on command lines, and each one found was replaced by [redacted]:";

// Linux refuses a single program argument of 128 KiB or more (with its terminating NUL).
inline constexpr std::size_t kMaxArgumentBytes = 128 * 1024 - 1;
inline constexpr std::size_t kReportLogLines = 50;

// "NAME VERSION_ID" from os-release, each "unknown"-safe: "Debian GNU/Linux 12".
std::string os_version(const std::filesystem::path& os_release);

// The mailto: address of the report. The log tail keeps its newest lines and drops the
// oldest ones until the address fits in one program argument.
std::string problem_report_address(const ProblemReportSettings& settings);

// The program's own settings: its version, the support address, its log file.
ProblemReportSettings default_problem_report_settings();

// The report as a plain text to attach: recipient, subject and the body of the address.
std::string problem_report_text(const ProblemReportSettings& settings);

// Command `report_problem` body: opens the mail. When the opener cannot be started or ends
// unsuccessfully within opener_watch, the report is saved to saved_report (mode 0600) and a
// UserError says "Could not open your mail app. The report is saved in {file}: attach it to a
// mail to {address}." ("Could not open your mail app. Write to {address} instead." when it
// could not be saved either).
void report_problem(const ProblemReportSettings& settings);

}  // namespace calderix::desktop
