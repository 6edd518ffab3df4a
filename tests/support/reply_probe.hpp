// A ReplyHandle whose answer a test can wait for and read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/page_call.hpp"

namespace calderix::testing {

class ReplyProbe {
 public:
  struct Answer {
    bool ok;
    Json value;
  };

  ReplyProbe() : state_(std::make_shared<State>()) {}

  ReplyHandle handle() const {
    return ReplyHandle([s = state_](bool ok, Json value) {
      std::lock_guard l(s->mu);
      ++s->count;
      s->answer = Answer{ok, std::move(value)};
      s->cv.notify_all();
    });
  }
  // The answer, once given (waits up to `limit` for an answer from another thread).
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock l(state_->mu);
    state_->cv.wait_for(l, limit, [&] { return state_->answer.has_value(); });
    return state_->answer;
  }
  // The answer moved out once given (as wait), for a caller that reads it only once: a page of
  // a thousand records is not copied on its way to the test.
  std::optional<Answer> take(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock l(state_->mu);
    state_->cv.wait_for(l, limit, [&] { return state_->answer.has_value(); });
    return std::exchange(state_->answer, std::nullopt);
  }
  std::optional<Answer> now() const {
    std::lock_guard l(state_->mu);
    return state_->answer;
  }
  int count() const {
    std::lock_guard l(state_->mu);
    return state_->count;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Answer> answer;
    int count = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace calderix::testing
