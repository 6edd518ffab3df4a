#include "desktop/problem_report.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/errors.hpp"
#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "core/json/json.hpp"
#include "core/files/data_folders.hpp"
#include "core/app_identity.hpp"
#include "core/process/spawn_detached.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return in.bad() ? std::string() : text.str();
}

// An os-release value: quotes removed and backslash escapes resolved.
std::string os_release_value(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    char quote = v.front();
    v = v.substr(1, v.size() - 2);
    if (quote == '\'') return std::string(v);
  }
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

// The log's lines (a line feed ends a line; a carriage return before it goes), oldest first.
std::vector<std::string_view> log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string join(const std::vector<std::string_view>& lines, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string fitting_end(std::string_view text, std::size_t budget) {
  // The longest end of `text`, cut at a character boundary, whose encoding fits in budget.
  std::size_t used = 0, start = text.size();
  while (start > 0) {
    std::size_t s = start - 1;
    while (s > 0 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
    std::size_t cost = percent_encode(text.substr(s, start - s)).size();
    if (used + cost > budget) break;
    used += cost;
    start = s;
  }
  return std::string(text.substr(start));
}

}  // namespace

std::string os_version(const fs::path& os_release) {
  std::string text = read_file(os_release);
  std::string name = "Linux", version = "unknown";
  if (is_valid_utf8(text)) {
    for (auto line : log_lines(text)) {
      auto eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      auto key = line.substr(0, eq);
      auto value = os_release_value(line.substr(eq + 1));
      if (key == "NAME" && !value.empty()) name = value;
      if (key == "VERSION_ID" && !value.empty()) version = value;
    }
  }
  return name + " " + version;
}

std::string problem_report_address(const ProblemReportSettings& settings) {
  std::string log = read_file(settings.log_file);
  if (!is_valid_utf8(log)) log.clear();
  auto lines = log_lines(log);
  std::size_t first = lines.size() > kReportLogLines ? lines.size() - kReportLogLines : 0;

  // Entries are cleaned when they are written, but a log written by an older version, or by
  // hand, may still hold a secret: the report quotes only the lines as cleaned again here (a
  // private-key block may span several lines, so the tail is cleaned whole).
  const std::string cleaned = redact_secrets(join(lines, first));
  lines = log_lines(cleaned);
  first = 0;

  std::string subject = "Calderix " + settings.version + " problem report";
  std::string head = "What happened, and what were you doing just before?\n\n\n\n---\nCalderix " + settings.version +
                     " \u00b7 " + os_version(settings.os_release) + "\n" + std::string(kReportLogHeading) + "\n\n";
  std::string prefix = "mailto:" + settings.support_address + "?subject=" + percent_encode(subject) + "&body=";
  std::size_t fixed = prefix.size() + percent_encode(head).size() + percent_encode("\n").size();

  // Drop the oldest lines until the whole address fits in one argument: size(from) is the
  // encoded size of the lines from `from` on, joined by "%0A".
  std::vector<std::size_t> size(lines.size() + 1, 0);
  for (std::size_t i = lines.size(); i-- > first;)
    size[i] = size[i + 1] + percent_encode(lines[i]).size() + (i + 1 < lines.size() ? 3 : 0);
  std::string tail;
  if (first == lines.size()) {
    tail = "(none)";
  } else {
    while (first + 1 < lines.size() && fixed + size[first] > kMaxArgumentBytes) ++first;
    tail = fixed + size[first] <= kMaxArgumentBytes ? join(lines, first)
                                                    : fitting_end(lines.back(), kMaxArgumentBytes - fixed);
  }
  return prefix + percent_encode(head + tail + "\n");
}

ProblemReportSettings default_problem_report_settings() {
  ProblemReportSettings s;
  s.version = std::string(kAppVersion);
  s.support_address = std::string(kSupportAddress);
  try {
    s.log_file = app_logs_dir() / "calderix.log";
    s.saved_report = app_logs_dir() / "problem-report.txt";
  } catch (const std::exception&) {
    // No data folder: the report goes out without a log tail.
  }
  return s;
}

std::string problem_report_text(const ProblemReportSettings& settings) {
  const std::string address = problem_report_address(settings);
  const auto at = address.find("&body=");
  return "To: " + settings.support_address + "\nSubject: Calderix " + settings.version + " problem report\n\n" +
         percent_decode(address.substr(at + 6));
}

void report_problem(const ProblemReportSettings& settings) {
  // xdg-open answers at once when it hands the address on, and fails with a status (and
  // "no method available") when nothing on the system takes mailto: links.
  if (!spawn_detached({settings.opener, problem_report_address(settings)}, settings.opener_watch)) return;
  std::string saved;
  if (!settings.saved_report.empty()) {
    try {
      calderix::replace_file_atomically(settings.saved_report, problem_report_text(settings));  // 0600
      saved = settings.saved_report.string();
    } catch (const std::exception&) {
      // Not even a file: the sentence below still names the address.
    }
  }
  if (saved.empty())
    throw UserError(fmt::format("Could not open your mail app. Write to {} instead.", settings.support_address));
  throw UserError(fmt::format("Could not open your mail app. The report is saved in {}: attach it to a mail to {}.",
                              saved, settings.support_address));
}

}  // namespace calderix::desktop
