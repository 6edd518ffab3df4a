// What a command receives beside its arguments record: its call (name, window, reply) and the
// App, with the registered states. The arguments themselves are read before the command runs
// (dispatch/command_args.hpp).
#pragma once

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "dispatch/app.hpp"
#include "shell/call_args.hpp"
#include "shell/page_call.hpp"

namespace calderix::dispatch {

// An argument or state refusal: the call is rejected with this sentence and the body does not run.
using ArgumentError = shell::ArgumentError;

class CommandContext {
 public:
  CommandContext(App& app, CommandCall& call) : app_(app), call_(call) {}

  std::string_view command() const { return call_.name; }
  const std::string& window() const { return call_.window; }
  App& app() const { return app_; }
  Shell& shell() const { return app_.shell(); }
  Runtime& runtime() const { return app_.runtime(); }
  const CommandCall& call() const { return call_; }
  // The page that made the call (PageWork::current).
  std::uint64_t page() const { return call_.page; }
  // Gives `stop` to the page that made the call: it runs when that page goes, at once when it
  // has gone already. The key for PageWork::forget once the work ends by itself.
  std::uint64_t own_by_page(std::function<void()> stop) const {
    return app_.shell().page_work().own(call_.window, call_.page, std::move(stop));
  }

  // The registered state of type T; `param` names it in the refusal ("state", "manager", "store").
  template <class T>
  T& state(std::string_view param = "state") const {
    if (T* s = app_.state<T>()) return *s;
    throw ArgumentError(fmt::format("command {} cannot run yet: its {} is not set up", call_.name, param));
  }

 private:
  App& app_;
  CommandCall& call_;
};

}  // namespace calderix::dispatch
