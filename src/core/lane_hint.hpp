// Which blocking lane a caller used last (blocking_lanes.hpp): one per caller object, such as a
// database, shared by its calls. Kept apart from the lanes so that the object's header need not
// include the runtime.
#pragma once

#include <atomic>
#include <cstddef>

namespace calderix {

class LaneHint {
 public:
  std::size_t last() const { return last_.load(std::memory_order_relaxed); }
  void remember(std::size_t lane) { last_.store(lane, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> last_{0};
};

}  // namespace calderix
