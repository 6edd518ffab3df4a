// The panic report: a fault (an exception escaping a command or a task, or a terminate) is
// written as one "panic" line to the application log and announced to the main window with
// "app-panic" (payload null) once the Shell is known.
#pragma once

#include <atomic>
#include <string_view>

#include "shell/shell.hpp"

namespace calderix::dispatch {

class PanicReport {
 public:
  // The Shell to announce faults through; none until the program is set up.
  void set_shell(Shell* shell) { shell_.store(shell); }

  // Writes the line "<what> at <where>" (category "panic") and emits "app-panic".
  void report(std::string_view what, std::string_view where) noexcept;

 private:
  std::atomic<Shell*> shell_{nullptr};
};

// The exit status of a program whose back end could not start.
inline constexpr int kFailedStartStatus = 101;

// A start that failed before the program could run: writes the "panic" line "<what> at start"
// and tells standard error "<program>: the back end could not start: <what>". Answers
// kFailedStartStatus.
int report_failed_start(std::string_view program, std::string_view what) noexcept;

// Installs a terminate handler that reports through `report` and then runs the previous
// handler (which prints the standard message and aborts). Later calls move it to another report.
void install_panic_hook(PanicReport* report);
// Detaches `report` from the hook (when it is the current one); faults then reach no report.
void release_panic_hook(PanicReport* report);

}  // namespace calderix::dispatch
