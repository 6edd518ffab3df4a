/*
 * Gathers callback invocations and delivers them as one JSON array; the first push of a batch
 * posts the flush, later ones only append.
 */
#include "shell/outbox.hpp"

namespace calderix {

Outbox::Outbox(Post post, Deliver deliver) : state_(std::make_shared<State>()) {
  state_->post = std::move(post);
  state_->deliver = std::move(deliver);
}

void Outbox::push(std::int64_t callback, Json payload) {
  Json item = Json::object();
  item["callback"] = callback;
  item["payload"] = std::move(payload);
  bool schedule = false;
  {
    std::lock_guard lock(state_->mu);
    state_->items.push_back(std::move(item));
    if (!state_->scheduled) state_->scheduled = schedule = true;
  }
  if (schedule) {
    if (state_->post) {
      // The closure shares ownership of the state, so a posted flush can outlive the Outbox.
      state_->post([state = state_] { flush_state(*state); });
    } else {
      flush_state(*state_);
    }
  }
}

void Outbox::flush() { flush_state(*state_); }

void Outbox::flush_state(State& s) {
  // Taken before the swap; otherwise a second flush could deliver newer items ahead of this batch.
  std::lock_guard send_lock(s.send_mu);
  std::vector<Json> items;
  {
    std::lock_guard lock(s.mu);
    items.swap(s.items);
    // Cleared together with the swap, so the next push schedules again.
    s.scheduled = false;
  }
  if (items.empty() || !s.deliver) return;
  Json batch = Json::array();
  for (auto& item : items) batch.push_back(std::move(item));
  s.deliver(std::move(batch));
}

}  // namespace calderix
