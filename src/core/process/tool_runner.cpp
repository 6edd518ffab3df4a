/*
 * Runs one external program as a coroutine. run_tool opens the pipes, spawns the child as leader
 * of its own process group and hands the pid to a SupervisedChild; gather then reads both outputs,
 * writes the input and waits for the exit side by side under one deadline. A run that ends early
 * leaves the child unreaped, and the destructor of SupervisedChild then kills the group and starts
 * a detached task that collects the child.
 */
#include "core/process/tool_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <mutex>

#include "core/process/child_spawn.hpp"
#include "core/process/owned_fd.hpp"
#include "core/text/utf8.hpp"
#include "core/with_timeout.hpp"

extern char** environ;

namespace calderix {

namespace {

std::string tool_message(ToolError::Kind kind, const std::string& tool) {
  switch (kind) {
    case ToolError::Kind::CouldNotStart: return "Could not start " + tool + ".";
    case ToolError::Kind::TimedOut: return tool + " timed out.";
    case ToolError::Kind::FailedToRun: return tool + " failed to run.";
  }
  return tool + " failed to run.";
}

// The environment as "name=value" texts; a later pair replaces an earlier one of the same name.
std::vector<std::string> environment_block(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // names[i] is the name in block[i], so a repeated name overwrites the entry at its first place:
  // A=1, B=2, A=3 gives A=3, B=2.
  std::vector<std::string> names;
  std::vector<std::string> block;
  for (const auto& [name, value] : pairs) {
    auto it = std::find(names.begin(), names.end(), name);
    std::string entry = name + "=" + value;
    if (it == names.end()) {
      names.push_back(name);
      block.push_back(std::move(entry));
    } else {
      block[static_cast<std::size_t>(it - names.begin())] = std::move(entry);
    }
  }
  return block;
}

using Descriptor = asio::posix::stream_descriptor;

Task<void> collect(Descriptor& d, std::string& out, std::size_t cap, bool& truncated,
                   const std::function<void(std::string_view)>& on_output) {
  std::array<char, 65536> buf;
  for (;;) {
    auto [ec, n] = co_await d.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::eof) co_return;
    if (ec) throw boost::system::system_error(ec);
    // The callback gets the whole piece, even bytes the cap then drops. The view points into buf,
    // which the next read overwrites.
    if (on_output) on_output(std::string_view(buf.data(), n));
    // With a cap of 100, 90 bytes held and a piece of 30, room is 10: ten bytes are kept and
    // truncated is set. A piece that just fills the room does not set it.
    std::size_t room = out.size() < cap ? cap - out.size() : 0;
    std::size_t take = std::min(room, n);
    out.append(buf.data(), take);
    if (take < n) truncated = true;
  }
}

// Writes the input and closes the pipe; a failed write (the child stopped reading) is ignored.
Task<void> feed(Descriptor* d, const std::string* input) {
  // Without a pipe there is no input text either, so this return must come before input is
  // dereferenced.
  if (!d) co_return;
  auto [ec, n] = co_await asio::async_write(*d, asio::buffer(*input), asio::as_tuple(asio::use_awaitable));
  (void)ec;
  (void)n;
  boost::system::error_code ignored;
  // The close is the child's end of file; a tool that reads its input to the end would otherwise
  // wait until the deadline.
  d->close(ignored);
}

// The child's exit status; fails when it cannot be known (the wait failed, or another waiter
// took the child).
Task<void> wait_exit(Descriptor* pidfd, SupervisedChild& child, int& status) {
  // With a process descriptor the child has usually ended once it is readable; without one, poll.
  // The wait never blocks: a full test run once found a runtime thread in a blocking wait for a
  // child that was still running after its descriptor had been reported readable, and so the
  // deadline meant to end that child never ran. A child still running is polled instead.
  if (pidfd) co_await pidfd->async_wait(Descriptor::wait_read, asio::use_awaitable);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    switch (child.wait(status, false)) {
      case SupervisedChild::Wait::Exited: co_return;
      case SupervisedChild::Wait::Running: break;
      case SupervisedChild::Wait::ReapedElsewhere: throw std::runtime_error("the child was reaped elsewhere");
      case SupervisedChild::Wait::Failed: throw std::runtime_error("waitpid failed");
    }
    timer.expires_after(std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

// Everything of one run but the deadline; false when waiting or reading failed.
Task<bool> gather(Descriptor& out, Descriptor& err, Descriptor* in, Descriptor* pidfd, SupervisedChild& child,
                  const ToolInvocation& inv, ToolOutput& result, int& status) {
  using namespace asio::experimental::awaitable_operators;
  try {
    // All four must run together: a child blocked on a full output pipe stops reading its input,
    // so writing first and reading later could hang. The first one to throw cancels the others.
    // Success needs end of file on both outputs as well as the exit, so a descendant that keeps an
    // output open prolongs the run.
    co_await (collect(out, result.out, inv.output_cap, result.out_truncated, inv.on_output) &&
              collect(err, result.err, inv.output_cap, result.err_truncated, inv.on_output) && feed(in, inv.input ? &*inv.input : nullptr) &&
              wait_exit(pidfd, child, status));
    co_return true;
  } catch (...) {
    co_return false;
  }
}

}  // namespace

// Polls every 10 ms so that no runtime thread blocks on a child that is slow to die. Any error but
// EINTR ends the loop, for instance ECHILD when the child has already been collected.
Task<void> reap_killed_child(pid_t pid, pid_t (*wait)(pid_t, int*, int)) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    int status = 0;
    const pid_t r = wait(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) co_return;
    timer.expires_after(std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

SupervisedChild::~SupervisedChild() {
  // Once the child has been reaped its pid may belong to another process, so no signal may be
  // sent.
  if (reaped_) return;
  // The negative pid addresses the whole group, helpers started by the tool included; the second
  // call reaches the child itself even if that group does not exist.
  calls_.kill(-pid_, SIGKILL);
  calls_.kill(pid_, SIGKILL);
  // The task gets the pid and the function pointer, not this object, because it runs on after the
  // destructor.
  asio::co_spawn(ex_, reap_killed_child(pid_, calls_.wait), asio::detached);
}

// Exited and ReapedElsewhere are final and answered from reaped_ afterwards, since another waitpid
// could no longer find this child. Running and Failed are not remembered, so a later call asks the
// system again and the destructor still kills.
SupervisedChild::Wait SupervisedChild::wait(int& status, bool block) {
  if (reaped_) {
    if (*reaped_ == Wait::Exited) status = status_;
    return *reaped_;
  }
  for (;;) {
    int s = 0;
    const pid_t r = calls_.wait(pid_, &s, block ? 0 : WNOHANG);
    if (r == pid_) {
      reaped_ = Wait::Exited;
      status_ = status = s;
      return Wait::Exited;
    }
    // Zero comes only with WNOHANG: the child exists but has not ended.
    if (r == 0) return Wait::Running;
    if (errno == EINTR) continue;
    if (errno == ECHILD) {
      reaped_ = Wait::ReapedElsewhere;
      return Wait::ReapedElsewhere;
    }
    return Wait::Failed;
  }
}

// Returns the pid, or -1 when any step fails. The three descriptors stay open in this process;
// closing them is up to the caller.
pid_t spawn_child_in_own_group(const ChildCommand& command, int in_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The child performs these actions in the order added: the standard streams are put in place
  // first, then everything from 3 up is closed, the sources of the copies included.
  bool ok = posix_spawn_file_actions_adddup2(&actions, in_fd, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, out_fd, 1) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, err_fd, 2) == 0 &&
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  if (ok && command.working_dir) ok = posix_spawn_file_actions_addchdir_np(&actions, command.working_dir->c_str()) == 0;

  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  // Ignored signals stay ignored across an exec, so without this reset the tool would inherit the
  // SIGPIPE setting of ignore_sigpipe. SIGKILL and SIGSTOP are left out because their handling
  // cannot be changed.
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  // Group 0 means a new group numbered like the child's pid, which is what lets the destructor
  // signal -pid. Each attribute takes effect only through its flag.
  ok = ok && posix_spawnattr_setpgroup(&attr, 0) == 0 && posix_spawnattr_setsigmask(&attr, &empty) == 0 &&
       posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
       posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

  pid_t pid = -1;
  if (ok) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // envp merely points into these strings, so env must stay unchanged until posix_spawn returns.
    std::vector<std::string> env = environment_block(command.environment);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

ToolError::ToolError(Kind k, const std::string& tool) : UserError(tool_message(k, tool)), kind(k) {}

std::vector<std::pair<std::string, std::string>> inherited_environment() {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    // The first equals sign separates: A=b=c gives the name A and the value b=c.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    pairs.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return pairs;
}

std::string tool_name(const std::string& program) {
  // Trailing slashes go first, so /usr/bin/tool/ gives tool; a lone slash gives an empty name.
  std::string_view p = program;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last == ".." || last == "/" ) return "";
  return repair_utf8(last);
}

// With the signal ignored, writing to a child that has closed its input fails with EPIPE, which
// feed discards, instead of ending this process.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
  });
}

Task<ToolOutput> run_tool(ToolInvocation inv) {
  const std::string name = tool_name(inv.program);
  // Only an absolute path: never a search, never relative to the current folder.
  if (inv.program.empty() || inv.program.front() != '/') throw ToolError(ToolError::Kind::CouldNotStart, name);
  ignore_sigpipe();

  OwnedFd in_read, in_write, out_read, out_write, err_read, err_write;
  if (inv.input) {
    if (!make_pipe(in_read, in_write)) throw ToolError(ToolError::Kind::CouldNotStart, name);
  } else {
    in_read.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in_read.fd < 0) throw ToolError(ToolError::Kind::CouldNotStart, name);
  }
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    throw ToolError(ToolError::Kind::CouldNotStart, name);
  }
  pid_t pid = spawn_child_in_own_group({inv.program, inv.arguments, inv.environment, inv.working_dir}, in_read.fd,
                                       out_write.fd, err_write.fd);
  if (pid < 0) throw ToolError(ToolError::Kind::CouldNotStart, name);
  auto ex = co_await asio::this_coro::executor;
  // From here every way out, exceptions included, runs this destructor, so the child cannot be
  // left running unsupervised.
  SupervisedChild child(pid, ex);
  // While this process held a write end, collect would never see end of file; while it held
  // in_read, feed could not notice that the child stopped reading.
  in_read.reset();
  out_write.reset();
  err_write.reset();

  Descriptor out(ex, out_read.release());
  Descriptor err(ex, err_read.release());
  std::optional<Descriptor> in;
  if (inv.input) in.emplace(ex, in_write.release());
  std::optional<Descriptor> pidfd;
  // The child is not reaped yet, so pid still names it even if it has already ended. If the call
  // fails, pidfd stays empty and wait_exit relies on polling alone.
  int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) pidfd.emplace(ex, pfd);

  ToolOutput result;
  int status = 0;
  // with_timeout, not || with a timer: see core/with_timeout.hpp.
  auto gathered = co_await with_timeout(
      gather(out, err, in ? &*in : nullptr, pidfd ? &*pidfd : nullptr, child, inv, result, status), inv.timeout);
  // An empty result means the deadline passed, an inner false that gather failed; output collected
  // so far is dropped in both cases.
  if (!gathered) throw ToolError(ToolError::Kind::TimedOut, name);
  if (!*gathered) throw ToolError(ToolError::Kind::FailedToRun, name);

  // Only one of the two is set: exit(3) gives exit_code 3, death by SIGTERM gives signal 15 and no
  // exit code.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  co_return result;
}

}  // namespace calderix
