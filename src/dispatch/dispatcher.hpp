// The command dispatcher: finds the arm behind a command name and runs it, in place for a
// synchronous command, as a detached task on the runtime for an asynchronous one. Turns the
// body's outcome into the one answer of the call: its value, its UserError sentence, or (for
// any other exception) a panic report and a rejection.
#pragma once

#include "dispatch/app.hpp"
#include "dispatch/command_registry.hpp"
#include "shell/page_call.hpp"
#include "dispatch/panic_report.hpp"

namespace calderix::dispatch {

class Dispatcher final : public CommandDispatcher {
 public:
  Dispatcher(App& app, const CommandRegistry& registry, PanicReport& panic)
      : app_(app), registry_(registry), panic_(panic) {}

  // False (the call released unanswered) for a name outside the table or without an arm yet.
  bool dispatch(CommandCall&& call) override;

 private:
  App& app_;
  const CommandRegistry& registry_;
  PanicReport& panic_;
};

// The sentence a call is rejected with when its command faulted.
std::string fault_sentence(std::string_view command);

}  // namespace calderix::dispatch
