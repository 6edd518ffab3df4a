/*
 * Sends a named command into a dispatcher with a probe as its reply handle, then takes the probe's
 * answer, waiting or at once. The harness methods end in call_command with the shell's current
 * page for kMainWindow; ok and refused add an expectation on top of call and return the value
 * either way.
 */
#include "support/command_harness.hpp"

#include <gtest/gtest.h>

namespace calderix::testing {

ReplyProbe::Answer call_command(CommandDispatcher& dispatcher, std::string name, Json args,
                                std::chrono::milliseconds limit, std::uint64_t page) {
  ReplyProbe probe;
  // Copied first, because name is moved into the call below and the failure messages still need
  // it.
  const std::string command = name;
  EXPECT_TRUE(dispatcher.dispatch(
      CommandCall{.name = std::move(name), .args = std::move(args), .page = page, .reply = probe.handle()}))
      << command;
  auto answer = limit.count() > 0 ? probe.take(limit) : probe.now();
  if (!answer) {
    ADD_FAILURE() << command << " gave no answer";
    return {false, Json("no answer")};
  }
  return std::move(*answer);
}

CommandHarness::CommandHarness(BackendOptions options, std::chrono::milliseconds limit)
    : backend_(make_backend(shell_, options)), limit_(limit) {}

CommandHarness::~CommandHarness() = default;

ReplyProbe::Answer CommandHarness::call(std::string name, Json args) {
  // From the page shown now.
  return call_command(backend_->dispatcher(), std::move(name), std::move(args), limit_,
                      shell_.page_work().current(kMainWindow));
}

ReplyProbe::Answer CommandHarness::call_now(std::string name, Json args) {
  return call_command(backend_->dispatcher(), std::move(name), std::move(args), std::chrono::milliseconds(0),
                      shell_.page_work().current(kMainWindow));
}

Json CommandHarness::ok(std::string name, Json args) {
  const std::string command = name;
  auto a = call(std::move(name), std::move(args));
  EXPECT_TRUE(a.ok) << command << ": " << a.value.dump();
  return std::move(a.value);
}

std::string CommandHarness::refused(std::string name, Json args) {
  const std::string command = name;
  auto a = call(std::move(name), std::move(args));
  EXPECT_FALSE(a.ok) << command << ": " << a.value.dump();
  // A JSON string comes back bare, without the quotes dump would add, so a test can compare the
  // sentence directly.
  return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
}

}  // namespace calderix::testing
