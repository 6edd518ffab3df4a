// A growable run of bytes that is never zero-filled: room is added at the back for a writer that
// fills it at once (a socket read, a decryption, a masking copy), and bytes are taken off the
// front as a reader uses them, without moving the rest. For byte paths where std::string's
// resize would write every byte twice. Room is made by moving what is left to the front when
// that is enough, else by a larger block (at least double), so appends cost amortised O(1).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace calderix {

class ByteBuffer {
 public:
  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return end_ == begin_; }
  const char* data() const { return data_.get() + begin_; }
  char* data() { return data_.get() + begin_; }
  std::string_view view() const { return {data(), size()}; }

  // n more bytes at the back, not initialised: where they start. Pointers into the buffer taken
  // before are invalid afterwards.
  char* grow(std::size_t n) {
    if (capacity_ - end_ < n) make_room(n);
    char* at = data_.get() + end_;
    end_ += n;
    return at;
  }
  // Drops the last n bytes (the part of a grow that the writer did not fill).
  void shrink(std::size_t n) { end_ -= std::min(n, size()); }
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(grow(bytes.size()), bytes.data(), bytes.size());
  }
  // Takes n bytes off the front; the bytes after them stay where they are.
  void consume(std::size_t n) {
    begin_ += std::min(n, size());
    if (begin_ == end_) begin_ = end_ = 0;
  }
  void clear() { begin_ = end_ = 0; }
  void swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void make_room(std::size_t n) {
    const std::size_t used = size();
    if (capacity_ - used >= n) {
      std::memmove(data_.get(), data(), used);
    } else {
      const std::size_t capacity = std::max({capacity_ * 2, used + n, std::size_t{4096}});
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
      if (used > 0) std::memcpy(bigger.get(), data(), used);
      data_ = std::move(bigger);
      capacity_ = capacity;
    }
    begin_ = 0;
    end_ = used;
  }

  std::unique_ptr<char[]> data_;
  std::size_t begin_ = 0, end_ = 0, capacity_ = 0;
};

}  // namespace calderix
