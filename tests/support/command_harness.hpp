// Runs commands as the pages call them: through a real dispatcher, one call at a time, waiting
// for the answer. CommandHarness builds a whole back end on a FakeShell; call_command serves a
// test that builds its own dispatcher.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/backend.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"

namespace calderix::testing {

// Dispatches one command and waits up to `limit` for its answer. A refused dispatch or a
// missing answer is a test failure and comes back as {false, "no answer"}; a limit of zero
// takes only an answer given before the dispatch returned (synchronous commands). `page`: the
// page the call comes from (PageWork::current).
ReplyProbe::Answer call_command(CommandDispatcher& dispatcher, std::string name, Json args = Json::object(),
                                std::chrono::milliseconds limit = std::chrono::seconds(10), std::uint64_t page = 0);

class CommandHarness {
 public:
  // A small runtime, no activity database and no process-wide panic hook.
  static BackendOptions quiet() { return {.runtime = {1, 1}, .open_activity_log = false, .install_panic_hook = false}; }

  // limit: how long call, ok and refused wait for an answer.
  explicit CommandHarness(BackendOptions options = quiet(),
                          std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~CommandHarness();
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  Backend& backend() { return *backend_; }
  FakeShell& shell() { return shell_; }

  ReplyProbe::Answer call(std::string name, Json args = Json::object());
  // Only an answer given before the dispatch returned (synchronous commands).
  ReplyProbe::Answer call_now(std::string name, Json args = Json::object());
  // The answer's value, expecting success.
  Json ok(std::string name, Json args = Json::object());
  // The refusal's sentence (or the value's text), expecting a refusal.
  std::string refused(std::string name, Json args = Json::object());

 private:
  FakeShell shell_;
  std::unique_ptr<Backend> backend_;
  std::chrono::milliseconds limit_;
};

}  // namespace calderix::testing
