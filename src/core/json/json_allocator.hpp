// Where the program's JSON documents keep their nodes. A page of a few hundred records is
// thousands of small blocks (each object's and string's holder, each object's member room) made
// and freed within one reply; the general heap keeps only a handful of freed blocks of a size
// per thread at hand, so every page after the first went back to its slow path for most of them.
// Blocks of up to 256 bytes are kept instead in a small cache of the thread that frees them, at
// most 1 MiB a thread, and handed out again by size; larger ones go straight to the heap. A block
// freed on another thread joins that thread's cache. The allocator holds no state: any two
// compare equal, so documents move and swap between threads freely.
#pragma once

#include <cstddef>

namespace calderix {

namespace json_blocks {
// Address-checker builds (the fuzz targets) give every block to the heap, so the checker sees
// each block's own life.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCaching = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kCaching = false;
#else
inline constexpr bool kCaching = true;
#endif
#else
inline constexpr bool kCaching = true;
#endif

void* allocate(std::size_t bytes);
void deallocate(void* block, std::size_t bytes) noexcept;
// The bytes of free blocks the calling thread's cache holds (for tests).
std::size_t cached_bytes() noexcept;
}  // namespace json_blocks

template <class T>
struct JsonAllocator {
  using value_type = T;
  JsonAllocator() noexcept = default;
  template <class U>
  JsonAllocator(const JsonAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(json_blocks::allocate(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { json_blocks::deallocate(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const JsonAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace calderix
