// Everything the back end needs at start, built in one call by the GTK and headless hosts:
// the runtime, the App with its states, the command arms, the dispatcher and the panic report.
#pragma once

#include <memory>

#include "dispatch/app.hpp"
#include "dispatch/command_registry.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/panic_report.hpp"

namespace calderix {

struct BackendOptions {
  Runtime::Options runtime{};
  // Opens activity.db in the data folder (a failure is logged and start goes on), after
  // removing what saves cut short left there.
  bool open_activity_log = true;
  // Installs the process-wide terminate hook that reports through this back end.
  bool install_panic_hook = true;
};

class Backend {
 public:
  Backend(Shell& shell, BackendOptions options);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  Runtime& runtime() { return *runtime_; }
  dispatch::App& app() { return *app_; }
  dispatch::CommandRegistry& commands() { return registry_; }
  CommandDispatcher& dispatcher() { return *dispatcher_; }
  dispatch::PanicReport& panic_report() { return panic_; }

 private:
  dispatch::PanicReport panic_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<dispatch::App> app_;
  dispatch::CommandRegistry registry_;
  std::unique_ptr<dispatch::Dispatcher> dispatcher_;
};

std::unique_ptr<Backend> make_backend(Shell& shell, BackendOptions options = {});

}  // namespace calderix
