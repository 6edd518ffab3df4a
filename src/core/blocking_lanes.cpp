#include "core/blocking_lanes.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <thread>

namespace calderix {

namespace detail {

// The lanes, kept as a service of the runtime's io_context (as the connection loop is). The
// owner's shutdown stops them; a call still running finishes first. A lane's thread starts with
// its first call.
class BlockingLanes : public asio::execution_context::service {
 public:
  using key_type = BlockingLanes;
  static inline asio::execution_context::id id;

  explicit BlockingLanes(asio::execution_context& owner) : service(owner) {}
  ~BlockingLanes() override { stop(); }

  std::optional<LaneClaim> claim(LaneHint& hint) {
    if (stopped_.load()) return std::nullopt;
    const std::size_t first = hint.last() % kBlockingLanes;
    for (std::size_t i = 0; i < kBlockingLanes; ++i) {
      const std::size_t index = (first + i) % kBlockingLanes;
      if (busy_[index].exchange(true)) continue;
      LaneClaim held(this, index);  // gives the lane back on any way out
      if (!start(index)) return std::nullopt;
      hint.remember(index);
      return held;
    }
    return std::nullopt;
  }

  void release(std::size_t index) { busy_[index].store(false); }
  asio::io_context& context(std::size_t index) { return lanes_[index]->io; }

  void stop() {
    std::lock_guard lock(mu_);
    stopped_.store(true);
    for (auto& lane : lanes_) {
      if (!lane || !lane->thread.joinable()) continue;
      lane->work.reset();
      lane->io.stop();
      if (lane->thread.get_id() == std::this_thread::get_id()) {
        lane->thread.detach();
      } else {
        lane->thread.join();
      }
    }
  }

 private:
  struct Lane {
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
    std::thread thread;
  };

  void shutdown() override { stop(); }

  // Starts the lane's thread unless it runs; false once the lanes have stopped.
  bool start(std::size_t index) {
    std::lock_guard lock(mu_);
    if (stopped_.load()) return false;
    if (!lanes_[index]) {
      lanes_[index] = std::make_unique<Lane>();
      Lane* lane = lanes_[index].get();
      // A call's exception travels to its caller inside the completion, so run() ends only
      // when the lane stops.
      lane->thread = std::thread([lane] { lane->io.run(); });
    }
    return true;
  }

  // Declared before the lanes: a call dropped unrun at the end gives its claim back as the
  // lanes go, and the flags must still be there.
  std::array<std::atomic<bool>, kBlockingLanes> busy_{};
  std::atomic<bool> stopped_{false};
  std::mutex mu_;
  std::array<std::unique_ptr<Lane>, kBlockingLanes> lanes_;
};

LaneClaim::~LaneClaim() {
  if (lanes_) lanes_->release(index_);
}

asio::io_context& LaneClaim::context() const { return lanes_->context(index_); }

std::optional<LaneClaim> claim_lane(const asio::any_io_executor& beside, LaneHint& hint) {
  auto& owner = asio::query(beside, asio::execution::context);
  return asio::use_service<BlockingLanes>(owner).claim(hint);
}

void stop_blocking_lanes(asio::execution_context& owner) {
  if (asio::has_service<BlockingLanes>(owner)) asio::use_service<BlockingLanes>(owner).stop();
}

}  // namespace detail

}  // namespace calderix
