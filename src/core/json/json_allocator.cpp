#include "core/json/json_allocator.hpp"

#include <cstdint>
#include <new>

namespace calderix::json_blocks {

namespace {

constexpr std::size_t kStep = 16;  // what the heap aligns a block to, so every class keeps it
constexpr std::size_t kClasses = 16;
constexpr std::size_t kLargest = kStep * kClasses;
constexpr std::size_t kThreadLimit = std::size_t{1} << 20;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so it is there for every free until the thread is gone; the drain
// below empties it when the thread ends.
struct Cache {
  FreeBlock* heads[kClasses];
  std::size_t bytes;
  bool registered;
  bool closed;
};
thread_local Cache cache{};

void release_all() noexcept {
  for (auto& head : cache.heads) {
    while (head) {
      FreeBlock* next = head->next;
      ::operator delete(head);
      head = next;
    }
  }
  cache.bytes = 0;
}

struct Drain {
  ~Drain() {
    release_all();
    cache.closed = true;  // blocks freed later, by this thread's other exit work, go to the heap
  }
};
thread_local Drain drain;

std::size_t class_of(std::size_t bytes) { return (bytes + kStep - 1) / kStep - 1; }

}  // namespace

void* allocate(std::size_t bytes) {
  if (!kCaching || bytes == 0 || bytes > kLargest) return ::operator new(bytes);
  const std::size_t c = class_of(bytes);
  if (FreeBlock* block = cache.heads[c]) {
    cache.heads[c] = block->next;
    cache.bytes -= (c + 1) * kStep;
    return block;
  }
  // Made at its class's full size, so any request of the class can reuse it.
  return ::operator new((c + 1) * kStep);
}

void deallocate(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (!kCaching || bytes == 0 || bytes > kLargest || cache.closed) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = class_of(bytes);
  const std::size_t size = (c + 1) * kStep;
  if (cache.bytes + size > kThreadLimit) {
    ::operator delete(block);
    return;
  }
  if (!cache.registered) {
    cache.registered = true;
    static_cast<void>(&drain);  // the first use sets up the drain at the thread's end
  }
  auto* free_block = static_cast<FreeBlock*>(block);
  free_block->next = cache.heads[c];
  cache.heads[c] = free_block;
  cache.bytes += size;
}

std::size_t cached_bytes() noexcept { return cache.bytes; }

}  // namespace calderix::json_blocks
