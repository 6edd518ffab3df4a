// Memory a burst of connections freed, handed back to the system once the burst is over. The
// allocator keeps freed blocks in its arenas for the next allocation, so after a thousand
// connections have come and gone the process would stay near its peak for as long as it runs.
// The count of open connection parts drives it: once a burst of at least `burst` connections falls to
// a quarter of its peak, and again when the last one closes, the free pages are returned
// (malloc_trim). Quiet use, a few connections at a time, never trims. A burst is 16 connections:
// fifty parallel downloads stayed below the 64 it once was and kept their peak for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace calderix::ssm {

// Gives the allocator's free pages back to the system (glibc's malloc_trim).
void return_freed_memory();

class BurstTrim {
 public:
  explicit BurstTrim(std::size_t burst = 16, std::function<void()> trim = return_freed_memory);

  void opened();
  void closed();
  std::uint64_t trims() const;

 private:
  const std::size_t burst_;
  const std::function<void()> trim_;
  mutable std::mutex mu_;
  std::size_t open_ = 0;
  std::size_t peak_ = 0;       // since the last trim
  bool in_burst_ = false;      // the count reached burst_ since it was last zero
  std::uint64_t trims_ = 0;
};

// The process's count, for the connections every tunnel carries.
BurstTrim& connection_memory();

// One part of a connection (a session stream's two tasks, a local relay) counted for as long as
// it lives: its buffers are freed by the time it ends.
class MemoryHold {
 public:
  explicit MemoryHold(BurstTrim& trim = connection_memory()) : trim_(&trim) { trim_->opened(); }
  MemoryHold(MemoryHold&& other) noexcept : trim_(std::exchange(other.trim_, nullptr)) {}
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;
  MemoryHold& operator=(MemoryHold&&) = delete;
  ~MemoryHold() {
    if (trim_) trim_->closed();
  }

 private:
  BurstTrim* trim_;
};

}  // namespace calderix::ssm
