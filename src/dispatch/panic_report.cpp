#include "dispatch/panic_report.hpp"

#include <cstdio>
#include <exception>
#include <mutex>

#include "core/files/app_log.hpp"

namespace calderix::dispatch {

void PanicReport::report(std::string_view what, std::string_view where) noexcept {
  try {
    write_app_log(AppLogLevel::Error, "panic", fmt::format("{} at {}", what.empty() ? "panic" : what, where));
    if (Shell* shell = shell_.load()) shell->emit("app-panic", Json(), kMainWindow);
  } catch (...) {
    // The report itself never fails.
  }
}

int report_failed_start(std::string_view program, std::string_view what) noexcept {
  std::fprintf(stderr, "%.*s: the back end could not start: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(what.size()), what.data());
  PanicReport().report(what, "start");
  return kFailedStartStatus;
}

namespace {
std::atomic<PanicReport*> g_report{nullptr};
std::terminate_handler g_previous = nullptr;

[[noreturn]] void on_terminate() {
  std::string what = "panic";
  if (auto error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  if (PanicReport* report = g_report.load()) report->report(what, "terminate");
  if (g_previous) g_previous();
  std::abort();
}
}  // namespace

void install_panic_hook(PanicReport* report) {
  static std::once_flag once;
  g_report.store(report);
  std::call_once(once, [] { g_previous = std::set_terminate(on_terminate); });
}

void release_panic_hook(PanicReport* report) {
  PanicReport* expected = report;
  g_report.compare_exchange_strong(expected, nullptr);
}

}  // namespace calderix::dispatch
