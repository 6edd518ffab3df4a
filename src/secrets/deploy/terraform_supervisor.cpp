/*
 * Runs one Terraform process in its own process group and turns its output into masked lines.
 * claim_run_id puts a CancelSignal in g_runs, supervise_terraform polls that signal while the
 * process runs, and cancel_terraform_run finds it by id and fires it. Two pipe readers and the
 * exit supervision run together and write to one RunOutput; the result is filled in when all three
 * have ended. The claim must exist before the process is started and outlive it.
 */
#include "secrets/deploy/terraform_supervisor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>

#include "core/errors.hpp"
#include "core/process/child_spawn.hpp"
#include "core/process/owned_fd.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/utf8.hpp"
#include "core/with_timeout.hpp"
#include "secrets/deploy/deploy_texts.hpp"

namespace calderix::secrets::deploy {

// Atomic because the cancelling call may come from another thread than the run. Nothing resets
// fired, so a claim can be cancelled once.
struct CancelSignal {
  std::atomic<bool> fired{false};
  std::atomic<bool> waiting{false};  // a process runs and the supervisor waits for it
};

namespace {

constexpr std::size_t kMaxLineBytes = 1u << 20;

std::mutex g_runs_mu;
std::map<std::string, std::shared_ptr<CancelSignal>, std::less<>> g_runs;

using Descriptor = asio::posix::stream_descriptor;

// The started process until reaped; dropped before that, it kills the whole group.
class TerraformChild {
 public:
  TerraformChild(pid_t pid, asio::any_io_executor ex) : pid_(pid), ex_(std::move(ex)) {}
  TerraformChild(const TerraformChild&) = delete;
  TerraformChild& operator=(const TerraformChild&) = delete;
  ~TerraformChild() {
    // Reached unreaped when an exception or a dropped coroutine unwinds the run. The negative pid
    // addresses the group the child leads, and the reaping is left to a detached task because a
    // destructor cannot co_await.
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    asio::co_spawn(ex_, reap_killed_child(pid_), asio::detached);
  }
  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  // True when the process has ended; its status is then in `status`.
  bool try_reap(int& status) {
    if (reaped_) return true;
    // With WNOHANG, 0 means still running and EINTR is tried again at the next call. Any other
    // error counts as reaped and failed, or the loop in wait_for_exit would not end.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) reaped_ = true;
    if (r < 0 && errno != EINTR) {
      reaped_ = true;
      failed_ = true;
    }
    return reaped_;
  }
  bool failed() const { return failed_; }

 private:
  pid_t pid_;
  asio::any_io_executor ex_;
  bool reaped_ = false;
  bool failed_ = false;
};

// The last lines of a run, shared by its two readers.
class LineBuffer {
 public:
  void add(std::string line) {
    std::lock_guard lock(mu_);
    if (lines_.size() == kOutputLineLimit) lines_.pop_front();
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mu_);
    return {lines_.begin(), lines_.end()};
  }

 private:
  std::mutex mu_;
  std::deque<std::string> lines_;
};

struct RunOutput {
  const TerraformProcess& process;
  LineBuffer buffer;
  std::mutex sink_mu;  // one event at a time, in the order lines were masked

  // sink_mu puts stdout, stderr and system lines in one sequence for the sink. The cancel notices
  // pass keep as false, so they reach the sink but not output_lines.
  void emit(std::string_view stream, std::string line, bool keep) {
    {
      std::lock_guard lock(sink_mu);
      if (process.sink) {
        try {
          process.sink(stream, line);
        } catch (...) {
          // A failed event is not the run's failure: the line is still kept.
        }
      }
    }
    if (keep) buffer.add(std::move(line));
  }
};

// Cuts the byte stream into lines across reads: the chunks "ab\ncd" and "e\n" deliver "ab", keep
// "cd" pending, then deliver "cde". One trailing '\r' is dropped and broken UTF-8 repaired before
// the line is masked.
Task<void> read_stream(Descriptor& d, std::string_view stream, RunOutput& run) {
  StreamRedactor redactor(run.process.values);
  std::array<char, 16384> chunk;
  std::string pending;
  const auto deliver = [&](std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    run.emit(stream, redactor.line(repair_utf8(raw)), true);
  };
  for (;;) {
    auto [ec, n] = co_await d.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    pending.append(chunk.data(), n);
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      deliver(std::string_view(pending).substr(start, nl - start));
      start = nl + 1;
    }
    pending.erase(0, start);
    // Without this, output with no newline would grow pending without limit; past 1 MiB what has
    // gathered is delivered as a line of its own.
    if (pending.size() > kMaxLineBytes) {
      deliver(pending);
      pending.clear();
    }
  }
  if (!pending.empty()) deliver(pending);
}

// Waits until the process has ended; false when the wait itself failed.
Task<bool> wait_for_exit(Descriptor* pidfd, TerraformChild& child, int& status) {
  // A pidfd turns readable when its process ends, so the loop below normally reaps at once. Its
  // error is ignored because try_reap decides; without a pidfd the loop polls every 10 ms.
  if (pidfd && !child.reaped()) {
    auto [ec] = co_await pidfd->async_wait(Descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!child.try_reap(status)) {
    timer.expires_after(std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return !child.failed();
}

Task<void> wait_for_cancel(const CancelSignal& signal, std::chrono::steady_clock::duration poll) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!signal.fired.load()) {
    timer.expires_after(poll);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

Task<void> wait_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(d);
  co_await timer.async_wait(asio::use_awaitable);
}

// The process's end, with the cancel ladder: interrupt, grace, kill.
Task<void> supervise_exit(TerraformChild& child, Descriptor* pidfd, CancelSignal& signal, RunOutput& run,
                          TerraformProcessResult& result, int& status, bool& status_ok) {
  using namespace asio::experimental::awaitable_operators;
  const auto& timers = run.process.timers;
  // Whichever wait finishes first cancels the other, and its index tells which it was. Index 0
  // means the process ended by itself, and the run is then not marked cancelled even if a cancel
  // arrived late.
  auto first = co_await (wait_for_exit(pidfd, child, status) || wait_for_cancel(signal, timers.cancel_poll));
  signal.waiting.store(false);
  if (first.index() == 0) {
    status_ok = std::get<0>(first);
  } else {
    // The interrupt goes to Terraform alone, so it can stop its plugins and release its state
    // lock. Only after cancel_grace does SIGKILL go to the whole group.
    result.cancelled = true;
    run.emit("system", std::string(texts::kCancelling), false);
    ::kill(child.pid(), SIGINT);
    auto graced = co_await (wait_for_exit(pidfd, child, status) || wait_for(timers.cancel_grace));
    if (graced.index() == 0) {
      status_ok = std::get<0>(graced);
    } else {
      run.emit("system", std::string(texts::kKilling), false);
      ::kill(-child.pid(), SIGKILL);
      ::kill(child.pid(), SIGKILL);
      status_ok = co_await wait_for_exit(pidfd, child, status);
    }
  }
  // Whatever the process left behind in its group goes too, so its output pipes close.
  ::kill(-child.pid(), SIGKILL);
}

}  // namespace

RunIdClaim::~RunIdClaim() {
  if (id_.empty()) return;
  std::lock_guard lock(g_runs_mu);
  const auto it = g_runs.find(id_);
  // The signal is compared as well as the id, so a claim erases no entry but its own.
  if (it != g_runs.end() && it->second == signal_) g_runs.erase(it);
}

RunIdClaim claim_run_id(const std::string& run_id) {
  std::lock_guard lock(g_runs_mu);
  // The check and the insertion below share one lock, so two requests with the same id cannot both
  // pass.
  if (g_runs.count(run_id) != 0) throw UserError(std::string(texts::kRunIdBusy));
  RunIdClaim claim;
  claim.id_ = run_id;
  claim.signal_ = std::make_shared<CancelSignal>();
  g_runs.emplace(run_id, claim.signal_);
  return claim;
}

bool cancel_terraform_run(const std::string& run_id) {
  std::shared_ptr<CancelSignal> signal;
  {
    std::lock_guard lock(g_runs_mu);
    const auto it = g_runs.find(run_id);
    // False for an unknown id, a run already cancelled, or one whose process is not running. A
    // cancel sent while the step is still preparing therefore leaves no mark on it.
    if (it == g_runs.end() || !it->second->waiting.load() || it->second->fired.load()) return false;
    signal = it->second;
  }
  // The id stays in the table: its claim ends with the step, after the process has exited,
  // so no second run can take the id while the interrupted one is still stopping.
  signal->fired.store(true);
  return signal->waiting.load();
}

namespace {
constexpr std::string_view kBackendConfigFlag = "-backend-config=";
}  // namespace

// Splits at the first '=' after the flag: "-backend-config=key=a=b" gives "a=b". A setting without
// '=', such as "-backend-config=prod.hcl", names a file and gives nothing, and so does an empty
// value.
std::vector<std::string> backend_config_values(const std::vector<std::string>& arguments) {
  std::vector<std::string> values;
  for (const auto& a : arguments) {
    if (!a.starts_with(kBackendConfigFlag)) continue;
    const std::string_view setting = std::string_view(a).substr(kBackendConfigFlag.size());
    const std::size_t eq = setting.find('=');
    if (eq != std::string_view::npos && eq + 1 < setting.size()) values.emplace_back(setting.substr(eq + 1));
  }
  return values;
}

std::string terraform_command_line(const std::vector<std::string>& arguments, std::string_view profile) {
  std::string line = "$ terraform";
  for (const auto& a : arguments) {
    line += ' ';
    // std::min keeps substr in range for arguments shorter than the 16-character flag: "init"
    // gives an empty view instead of an exception. The test below follows the same split as
    // backend_config_values, so a file name stays readable.
    const std::string_view setting = std::string_view(a).substr(std::min(a.size(), kBackendConfigFlag.size()));
    const std::size_t eq = setting.find('=');
    if (a.starts_with(kBackendConfigFlag) && eq != std::string_view::npos && eq + 1 < setting.size()) {
      line += kBackendConfigFlag;
      line += setting.substr(0, eq + 1);
      line += kRedactedMarker;
    } else {
      line += a;
    }
  }
  line += " (AWS_PROFILE=";
  line += profile;
  line += ')';
  return line;
}

Task<TerraformProcessResult> supervise_terraform(const RunIdClaim& claim, TerraformProcess process) {
  using namespace asio::experimental::awaitable_operators;
  ignore_sigpipe();
  if (process.program.empty() || process.program.front() != '/') throw UserError(std::string(texts::kCouldNotStart));
  OwnedFd null_in, out_read, out_write, err_read, err_write;
  null_in.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_in.fd < 0 || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    throw UserError(std::string(texts::kCouldNotStart));
  }

  const std::optional<std::string> same_dir;  // the folder goes to Terraform as -chdir=
  const pid_t pid = spawn_child_in_own_group({process.program, process.arguments, process.environment, same_dir},
                                             null_in.fd, out_write.fd, err_write.fd);
  if (pid < 0) throw UserError(std::string(texts::kCouldNotStart));
  auto ex = co_await asio::this_coro::executor;
  // From here on an exception kills and reaps the process through this object's destructor.
  TerraformChild child(pid, ex);
  // The parent's write ends must be closed, or the readers would not see end of file after the
  // process has gone.
  null_in.reset();
  out_write.reset();
  err_write.reset();
  CancelSignal& signal = *claim.signal();
  signal.waiting.store(true);

  Descriptor out(ex, out_read.release());
  Descriptor err(ex, err_read.release());
  std::optional<Descriptor> pidfd;
  // Where the kernel offers no pidfd the call fails, pidfd stays empty and wait_for_exit polls
  // instead.
  const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) pidfd.emplace(ex, pfd);

  RunOutput run{process, {}, {}};
  TerraformProcessResult result;
  int status = 0;
  bool status_ok = false;
  // Chained && nests groups and the exit's side races more; on a strand their ends cannot
  // overtake a group's start-up.
  co_await run_on(ex, read_stream(out, "stdout", run) && read_stream(err, "stderr", run) &&
                          supervise_exit(child, pidfd ? &*pidfd : nullptr, signal, run, result, status, status_ok));
  signal.waiting.store(false);
  // Set for a normal exit alone; a process ended by a signal leaves exit_code at its default.
  if (status_ok && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output_lines = run.buffer.copy();
  co_return result;
}

}  // namespace calderix::secrets::deploy
