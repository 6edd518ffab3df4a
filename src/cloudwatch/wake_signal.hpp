// A wake-up for one waiting task that remembers one signal given while nobody waits: the next
// wait then ends at once. More signals before that wait still count once.
#pragma once

#include <memory>

#include "core/runtime.hpp"

namespace calderix::cloudwatch {

class WakeSignal {
 public:
  explicit WakeSignal(asio::any_io_executor executor);
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Any thread.
  void notify();
  // Ends at the next signal (at once when one is pending); cancellable.
  Task<void> wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace calderix::cloudwatch
