// A count of bytes queued towards a local reader, shared between the session loop, which adds
// what it hands over, and the stream task that writes it out and takes it off (as its socket
// takes the bytes). The loop stops reading the data channel while the count of a stream alone on
// the session is over its bound, so the agent's window fills and the destination is slowed down
// instead of the local connection being dropped; the count wakes the loop's reader once it comes
// down far enough. Beside other streams the count says what the stream's store holds for it.
//
// A count can be closed by its stream task when the local end has gone: what was still counted
// is given back at once (the caller takes it off any total it fed) and later adds fail.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace calderix::ssm {

class QueuedBytes {
 public:
  // False, with nothing counted, once closed.
  bool add(std::uint64_t bytes);
  // What was taken: never more than the count held (nothing once closed).
  std::uint64_t take(std::uint64_t bytes);
  // Closes the count; what it still held.
  std::uint64_t close();
  std::uint64_t count() const;
  // Every byte taken so far: it grows while the local reader reads.
  std::uint64_t taken() const;
  bool closed() const;
  // Calls wake, once, when the count comes down to limit or below (or the count closes), from the
  // thread that lowers it. False, without a call, when it is there already. One waiter at a time:
  // a second registration replaces the first.
  bool wake_when_within(std::uint64_t limit, std::function<void()> wake);

 private:
  void wake_if_due(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mu_;
  std::uint64_t count_ = 0;
  std::uint64_t taken_ = 0;
  bool closed_ = false;
  std::uint64_t wake_limit_ = 0;
  std::function<void()> wake_;
};

}  // namespace calderix::ssm
