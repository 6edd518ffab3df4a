#include "dispatch/dispatcher.hpp"

#include "dispatch/command_table.hpp"
#include "dispatch/refusal_details.hpp"

namespace calderix::dispatch {

namespace {

std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "panic";
  }
}

// Answers the call from the body's outcome; a fault is reported as a panic.
void answer_from(const App& app, std::exception_ptr error, const CommandCall& call, PanicReport& panic) {
  try {
    std::rethrow_exception(error);
  } catch (const UserError& e) {
    const RefusalDetails* details = app.state<RefusalDetails>();
    Json failure = details && details->of ? details->of(e.what()) : Json(nullptr);
    if (failure.is_null()) call.reply.reject(e.what());
    else call.reply.reject(e.what(), std::move(failure));
  } catch (...) {
    panic.report(exception_text(std::current_exception()), call.name);
    call.reply.reject(fault_sentence(call.name));
  }
}

Task<void> run_async_arm(App& app, const AsyncArm& arm, CommandCall call, PanicReport& panic) {
  std::exception_ptr error;
  try {
    CommandContext ctx(app, call);
    Json value = co_await arm(ctx);
    call.reply.resolve(std::move(value));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) answer_from(app, error, call, panic);
}

}  // namespace

std::string fault_sentence(std::string_view command) {
  return fmt::format("Something went wrong inside Calderix while running {}. The details are in the application log.",
                     command);
}

bool Dispatcher::dispatch(CommandCall&& call) {
  const auto index = find_armed_command(call.name);
  if (!index) return false;
  if (const SyncArm* arm = registry_.sync_arm(*index)) {
    try {
      CommandContext ctx(app_, call);
      call.reply.resolve((*arm)(ctx));
    } catch (...) {
      answer_from(app_, std::current_exception(), call, panic_);
    }
    return true;
  }
  if (const AsyncArm* arm = registry_.async_arm(*index)) {
    std::string name = call.name;
    app_.runtime().spawn(std::move(name), run_async_arm(app_, *arm, std::move(call), panic_));
    return true;
  }
  return false;
}

}  // namespace calderix::dispatch
