// Deliveries waiting for the page: callback invocations ({callback, payload}) gathered and sent
// as one batch per turn of the host's loop, in the order they were queued.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {

class Outbox {
 public:
  // post runs a function later on the host's loop; deliver sends one batch (a JSON array).
  using Post = std::function<void(std::function<void()>)>;
  using Deliver = std::function<void(Json items)>;

  Outbox(Post post, Deliver deliver);

  // Queues one callback invocation; the first item of a batch schedules its flush.
  void push(std::int64_t callback, Json payload);
  // Sends what is queued now (also what the scheduled flush does).
  void flush();

 private:
  struct State {
    Post post;
    Deliver deliver;
    std::mutex mu;  // guards items and scheduled
    std::vector<Json> items;
    bool scheduled = false;
    std::mutex send_mu;  // keeps batches in order when flushes run on different threads
  };
  static void flush_state(State& s);
  std::shared_ptr<State> state_;
};

}  // namespace calderix
