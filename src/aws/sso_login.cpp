/*
 * Runs the AWS CLI's sign-in as a child process and turns each outcome into either nothing or a
 * sentence for the user. run_aws_sso_login checks the name, the CLI and its version, takes the one
 * slot, arms the cancel, and then waits for the process. While it runs, PromptReader gathers the
 * output and passes the address and code to the SignInControl and the caller's callback. The slot
 * and the control are released together by a guard object, on every way out.
 */
#include "aws/sso_login.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <fstream>
#include <memory>
#include <sstream>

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
  // With `<=` an empty text still gets one pass; the last line sets pos to size + 1, which ends
  // the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trim_ascii(std::string_view(text).substr(pos, end - pos));
    if (!line.empty()) return std::string(line);
    pos = end + 1;
  }
  return std::string(kCliReportedError);
}

// Clears the flag and the cancel when the run ends, however it ends.
struct InProgress {
  std::atomic<bool>* flag;
  SignInControl* control;
  // The order matters: once the flag is false another sign-in may arm the control, and a disarm
  // after that would wipe the new run's cancel.
  ~InProgress() {
    control->disarm();
    flag->store(false);
  }
};

bool is_code_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// "ABCD-EFGH": four capitals or digits, a dash, four more.
bool is_user_code(std::string_view s) {
  // The length is tested first, so s[4] exists when it is read.
  if (s.size() != 9 || s[4] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && !is_code_byte(s[i])) return false;
  }
  return true;
}

// The CLI's output so far (bounded), and the prompt last handed on.
class PromptReader {
 public:
  explicit PromptReader(std::function<void(const SignInPrompt&)> sink) : sink_(std::move(sink)) {}

  // Output comes in arbitrary pieces that may cut an address or code in two, so the whole text is
  // read again each time, and the sink is called only when the result differs from the last one.
  void add(std::string_view piece) {
    std::optional<SignInPrompt> changed;
    {
      std::lock_guard lock(mu_);
      // Besides stopping at the limit, this keeps the subtraction below from wrapping around. A
      // piece that crosses the limit is cut: with 65,530 bytes held, 6 more are taken.
      if (text_.size() >= kKeep) return;
      text_.append(piece.substr(0, kKeep - text_.size()));
      auto now = read_sign_in_prompt(text_);
      if (now && now != last_) {
        last_ = now;
        changed = now;
      }
    }
    // Called after the lock is released, so a slow sink, or one that leads back here, doesn't
    // block on mu_.
    if (changed && sink_) sink_(*changed);
  }

 private:
  static constexpr std::size_t kKeep = 64 * 1024;  // the prompt comes in the first few lines
  std::function<void(const SignInPrompt&)> sink_;
  std::mutex mu_;
  std::string text_;
  std::optional<SignInPrompt> last_;
};

// The CLI's run, on the strand its cancel is sent on: a cancel that came before the run
// started finds the flag set.
Task<ToolOutput> run_cancellable(ToolInvocation run, std::shared_ptr<std::atomic<bool>> cancelled) {
  // A signal emitted before any operation has connected to its slot is lost, so the flag is what
  // stops a run cancelled that early.
  if (cancelled->load()) throw boost::system::system_error(asio::error::operation_aborted);
  co_return co_await run_tool(std::move(run));
}

}  // namespace

std::optional<std::string> validate_sso_login_name(std::string_view name) {
  // A leading dash is refused because the CLI could read the name as an option.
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
  // The section points into the loaded set, so `files` has to stay alive until the session name
  // has been copied out.
  if (const ProfileSection* section = files->profile(profile)) {
    if (auto session = section->get("sso_session"); session && !session->empty()) {
      return {SsoLoginTarget::Kind::SsoSession, *session};
    }
  }
  return {SsoLoginTarget::Kind::Profile, std::string(profile)};
}

std::optional<SignInPrompt> read_sign_in_prompt(std::string_view output) {
  // The CLI prints the page's address on a line of its own; an address inside a sentence (the
  // install page in a usage text) is not a sign-in page.
  std::string_view url;
  for (std::size_t pos = 0; pos < output.size() && url.empty();) {
    std::size_t line_end = output.find('\n', pos);
    if (line_end == std::string_view::npos) line_end = output.size();
    const std::string_view line = trim_ascii(output.substr(pos, line_end - pos));
    if (line.starts_with("https://") && line.find_first_of(" \t\"'<>") == std::string_view::npos) url = line;
    pos = line_end + 1;
  }
  if (url.empty()) return std::nullopt;
  while (!url.empty() && (url.back() == '.' || url.back() == ',' || url.back() == ')')) url.remove_suffix(1);
  SignInPrompt prompt{repair_utf8(url), {}};
  if (prompt.url.size() <= 8) return std::nullopt;
  // 10 is the length of "user_code=" and 9 that of a code: "?user_code=ABCD-EFGH" gives
  // "ABCD-EFGH". A value of another form leaves the code empty, and the search by lines below
  // takes over.
  if (auto q = prompt.url.find("user_code="); q != std::string::npos) {
    std::string_view code = std::string_view(prompt.url).substr(q + 10, 9);
    if (is_user_code(code)) prompt.code = std::string(code);
  }
  // Starts again from the top, so a code printed before the address is found as well.
  std::size_t pos = 0;
  while (prompt.code.empty() && pos < output.size()) {
    std::size_t line_end = output.find('\n', pos);
    if (line_end == std::string_view::npos) line_end = output.size();
    const std::string_view line = trim_ascii(output.substr(pos, line_end - pos));
    if (is_user_code(line)) prompt.code = std::string(line);
    pos = line_end + 1;
  }
  return prompt;
}

bool SignInControl::cancel() {
  std::function<void()> cancel;
  {
    // The callback is copied under the lock and called outside it. The copy owns what it captured,
    // so a disarm in between can't destroy it during the call.
    std::lock_guard lock(mu_);
    cancel = cancel_;
  }
  if (!cancel) return false;
  cancel();
  return true;
}

void SignInControl::arm(std::function<void()> cancel) {
  std::lock_guard lock(mu_);
  cancel_ = std::move(cancel);
}

void SignInControl::disarm() {
  std::lock_guard lock(mu_);
  cancel_ = nullptr;
  url_.reset();
}

void SignInControl::show(std::string url) {
  std::lock_guard lock(mu_);
  // Ignored unless a run is armed, so output arriving after disarm() can't leave an old address
  // behind.
  if (cancel_) url_ = std::move(url);
}

std::optional<std::string> SignInControl::url() {
  std::lock_guard lock(mu_);
  return url_;
}

SignInControl& sign_in_control() {
  static SignInControl control;
  return control;
}

std::atomic<bool>& sign_in_in_progress() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::optional<std::string> cli_version(std::string_view output) {
  const auto at = output.find("aws-cli/");
  if (at == std::string_view::npos) return std::nullopt;
  // 8 is the length of "aws-cli/". For "aws-cli/2.15.30 Python" the version runs from 8 up to the
  // blank at 15.
  const auto start = at + 8;
  const auto end = output.find_first_not_of("0123456789.", start);
  std::string_view version = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (version.empty() || version.front() == '.') return std::nullopt;
  return std::string(version);
}

Task<std::optional<std::string>> run_aws_sso_login(SsoLoginTarget target, SsoLoginOptions options) {
  // Checked before any process is started, since the name becomes an argument of the CLI.
  if (auto refused = validate_sso_login_name(target.name)) co_return refused;
  auto cli = find_executable("aws", options.lookup);
  if (!cli) co_return std::string(kCliNotFound);

  // Version 1 has no `sso login`: it would answer with its usage text. An answer that names no
  // version is left to the sign-in itself.
  {
    ToolInvocation ask;
    ask.program = *cli;
    ask.arguments = {"--version"};
    ask.environment = inherited_environment();
    ask.timeout = options.timers.version_limit;
    std::optional<std::string> version;
    // A failed or timed-out version query is only logged; `version` stays empty and the sign-in
    // goes ahead.
    try {
      ToolOutput answer = co_await run_tool(std::move(ask));
      version = cli_version(answer.out);
      // Falls back to standard error for a CLI that prints its version there.
      if (!version) version = cli_version(answer.err);
    } catch (const std::exception& e) {
      app_log_warn("aws", std::string("aws --version did not answer: ") + e.what());
    }
    // The dot belongs to the test: "1.29.0" is refused, a version such as "10.0" would not be.
    if (version && version->starts_with("1.")) co_return cli_version_one_text(*version);
  }
  // exchange tests and takes the slot in one step, so of two simultaneous calls just one goes on.
  // The guard is created after this line; if it came earlier, a refused call would free the slot
  // of the running one.
  if (options.in_progress->exchange(true)) co_return std::string(kSignInAlreadyOpen);
  InProgress clear{options.in_progress, options.control};

  const bool session = target.kind == SsoLoginTarget::Kind::SsoSession;
  auto prompt = std::make_shared<PromptReader>(
      [control = options.control, sink = std::move(options.on_prompt)](const SignInPrompt& p) {
        control->show(p.url);
        if (sink) sink(p);
      });
  ToolInvocation run;
  run.program = *cli;
  run.arguments = {"sso", "login", session ? "--sso-session" : "--profile", target.name};
  run.environment = inherited_environment();
  run.timeout = options.timers.limit;
  // The shared pointer keeps the reader alive for as long as the process runner holds this
  // callback.
  run.on_output = [prompt](std::string_view piece) { prompt->add(piece); };

  // A cancellation signal must not be emitted while another thread works on its slot. Spawning the
  // run on this strand and posting the emit to it keeps the two apart, whichever thread calls
  // cancel().
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto signal = std::make_shared<asio::cancellation_signal>();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  // Armed before the run is spawned, so a cancel is possible from the start. The flag is set
  // before the post: it covers a run not yet begun, and below it tells a cancel from other
  // failures.
  options.control->arm([strand, signal, cancelled] {
    cancelled->store(true);
    asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); });
  });
  std::optional<ToolOutput> out;
  std::string start_failure;
  bool timed_out = false;
  try {
    out = co_await asio::co_spawn(strand, run_cancellable(std::move(run), cancelled),
                                  asio::bind_cancellation_slot(signal->slot(), asio::use_awaitable));
  } catch (const ToolError& e) {
    timed_out = e.kind == ToolError::Kind::TimedOut;
    start_failure = e.what();
  } catch (const std::exception& e) {
    start_failure = e.what();
  }
  // Tested first because a cancelled run may surface as an exception or as an ordinary output with
  // a bad exit code; either way the user is told of the cancel.
  if (cancelled->load()) co_return std::string(kSignInCancelled);
  if (timed_out) {
    co_return sign_in_timed_out_text(std::chrono::duration_cast<std::chrono::milliseconds>(options.timers.limit));
  }
  if (!out) co_return could_not_start_cli_text(start_failure);
  if (out->exit_code == 0) co_return std::nullopt;
  // The CLI's own error line goes into the sentence, so the whole text passes through redaction
  // before it leaves.
  co_return redact_secrets(sign_in_failed_text(session, target.name, first_error_line(out->err)));
}

}  // namespace calderix::aws
