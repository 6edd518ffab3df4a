#include "aws/sso_login.hpp"

#include "aws/config/profile_file.hpp"
#include "aws/permissions_texts.hpp"
#include "aws/profile_names.hpp"
#include "core/files/app_log.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {

// The first line of the CLI's standard error that is not blank, trimmed.
std::string first_error_line(std::string_view err) {
  const std::string text = repair_utf8(err);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trim_ascii(std::string_view(text).substr(pos, end - pos));
    if (!line.empty()) return std::string(line);
    pos = end + 1;
  }
  return std::string(kCliReportedError);
}

// Clears the flag when the run ends, however it ends.
struct InProgress {
  std::atomic<bool>* flag;
  ~InProgress() { flag->store(false); }
};

}  // namespace

std::optional<std::string> validate_sso_login_name(std::string_view name) {
  bool ok = !name.empty() && name.front() != '-';
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("._-@+").find(c) == std::string_view::npos) ok = false;
  }
  if (ok) return std::nullopt;
  return invalid_sign_in_name_text(name);
}

SsoLoginTarget resolve_sso_login_target(std::string_view profile, const Environment& env) {
  // The one reading of the AWS files, bounded and cached; sso_session names the session to sign in.
  auto files = load_profile_set(env);
  if (const ProfileSection* section = files->profile(profile)) {
    if (auto session = section->get("sso_session"); session && !session->empty()) {
      return {SsoLoginTarget::Kind::SsoSession, *session};
    }
  }
  return {SsoLoginTarget::Kind::Profile, std::string(profile)};
}

std::atomic<bool>& sign_in_in_progress() {
  static std::atomic<bool> flag{false};
  return flag;
}

Task<std::optional<std::string>> run_aws_sso_login(SsoLoginTarget target, SsoLoginOptions options) {
  if (auto refused = validate_sso_login_name(target.name)) co_return refused;
  auto cli = find_executable("aws", options.lookup);
  if (!cli) co_return std::string(kCliNotFound);
  if (options.in_progress->exchange(true)) co_return std::string(kSignInAlreadyOpen);
  InProgress clear{options.in_progress};

  const bool session = target.kind == SsoLoginTarget::Kind::SsoSession;
  ToolInvocation run;
  run.program = *cli;
  run.arguments = {"sso", "login", session ? "--sso-session" : "--profile", target.name};
  run.environment = inherited_environment();
  run.timeout = std::chrono::hours(24 * 365);  // the CLI waits for the user; so do we
  std::optional<ToolOutput> out;
  std::string start_failure;
  try {
    out = co_await run_tool(std::move(run));
  } catch (const std::exception& e) {
    start_failure = e.what();
  }
  if (!out) co_return could_not_start_cli_text(start_failure);
  if (out->exit_code == 0) co_return std::nullopt;
  co_return redact_secrets(sign_in_failed_text(session, target.name, first_error_line(out->err)));
}

}  // namespace calderix::aws
