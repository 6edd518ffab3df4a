// An asynchronous lock with one permit: the commands of one cache session take it to use the
// session's one connection in turn, in the order they asked; the sweeper and the ping only try
// it. Waiting never blocks a runtime thread, and the permit passes straight to the next waiter.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "core/runtime.hpp"

namespace calderix::valkey {

class ConnectionLock {
 public:
  // Holds the permit until destroyed.
  class Guard {
   public:
    explicit Guard(ConnectionLock* lock) : lock_(lock) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->release();
    }

   private:
    ConnectionLock* lock_;
  };

  Task<Guard> lock();
  std::optional<Guard> try_lock();

 private:
  void release();

  std::mutex mu_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;  // each resumes one waiting lock() with the permit
};

}  // namespace calderix::valkey
