// A refusal thrown from a coroutine's cold part must reach the coroutine's own handler.
//
// GCC 12 at -O2 splits a function's unlikely blocks into a `.cold` part of its own, with its own
// unwind entry (FDE). For Reader::complete below it leaves that part empty: a zero-length FDE.
// When the next cold part in the section is a coroutine body's (`set_writes.actor.cold`), both
// start at one address; lld 14 keeps one .eh_frame_hdr entry per address, the empty one, so the
// unwinder finds no entry for the throw in set_writes, and __cxa_throw calls std::terminate
// although the body's implicit catch-all is right there. ld.bfd drops empty FDEs and is not
// caught out; clang 14 does not split functions. The program's code is built with
// -fno-reorder-blocks-and-partition (CMakeLists.txt) so no cold parts exist at all.
//
// This file is built three ways (tests/CMakeLists.txt): as the program is, and with the split
// turned back on, linked by lld and by ld.bfd. `--expect-fault` says the build is meant to show
// the fault (the split and lld): the check then fails once the toolchain no longer has it.
// -fno-toplevel-reorder keeps the functions in this file's order, so the empty part comes first.
// unwind_entries.py checks the programs themselves for an entry the unwinder cannot find.
#include <sys/wait.h>
#include <unistd.h>

#include <coroutine>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cold_throw {

// The shape of the RESP reply reader that first showed it: a loop that moves and destroys
// variants; the variant's impossible index leads to an empty block, placed cold.
struct Value;
using Array = std::vector<Value>;
struct Simple {
  std::string text;
};
struct Bulk {
  std::string bytes;
  std::uint64_t full = 0;
};
struct Nil {};
struct Value {
  std::variant<Simple, Simple, std::int64_t, Bulk, Nil, Array> v;
};
struct Frame {
  std::int64_t expected = 0;
  std::int64_t received = 0;
  Array items;
};
struct Reader {
  std::vector<Frame> frames;
  std::size_t limit = 1000, dropped = 0, bytes = 0;
  std::optional<Value> complete(Value value);
};

std::optional<Value> Reader::complete(Value value) {
  while (!frames.empty()) {
    auto& frame = frames.back();
    ++frame.received;
    if (frame.items.size() < limit) frame.items.push_back(std::move(value));
    else ++dropped;
    if (frame.received < frame.expected) return std::nullopt;
    value = Value{std::move(frame.items)};
    frames.pop_back();
  }
  bytes = 0;
  return value;
}

struct Task {
  struct promise_type {
    std::exception_ptr error;
    Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  std::coroutine_handle<promise_type> handle;
  ~Task() {
    if (handle) handle.destroy();
  }
};

struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

__attribute__((noinline)) bool tunnel_running(int tunnel) { return tunnel > 0; }

// As the cache's write switch refuses without a tunnel: the throw is the unlikely path.
Task set_writes(int tunnel) {
  if (!tunnel_running(tunnel)) throw Refusal("Start the tunnel first");
  co_return;
}

// 0: the refusal came out of the coroutine as its error.
int refuse(int tunnel) {
  Reader reader;
  (void)reader.complete(Value{Nil{}});
  Task task = set_writes(tunnel);
  task.handle.resume();
  if (!task.handle.promise().error) return 2;
  try {
    std::rethrow_exception(task.handle.promise().error);
  } catch (const Refusal&) {
    return 0;
  }
  return 3;
}

}  // namespace cold_throw

int main(int argc, char** argv) {
  const bool expect_fault = argc > 1 && std::strcmp(argv[1], "--expect-fault") == 0;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) _exit(cold_throw::refuse(argc > 2 ? 1 : 0));
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    std::perror("cold_throw: fork or wait");
    return 1;
  }
  const bool terminated = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  const bool caught = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (terminated) std::puts("the refusal ended the program in std::terminate");
  else if (caught) std::puts("the coroutine caught its refusal");
  else std::printf("unexpected end: status %d\n", status);
  if (expect_fault) {
    if (!terminated) std::puts("this build was meant to show the fault: the toolchain no longer has it");
    return terminated ? 0 : 1;
  }
  return caught ? 0 : 1;
}
