/*
 * Reads a channel argument's callback number and streams numbered items to that callback through a
 * sink. Copies of a Channel share one state, so numbering, the ended flag and the lock hold across
 * them all.
 */
#include "shell/channel.hpp"

#include <charconv>

namespace calderix {

std::optional<std::int64_t> parse_channel_ref(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  text.remove_prefix(kChannelPrefix.size());
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole rest must be one number: "__CHANNEL__:7" gives 7, while "__CHANNEL__:7x",
  // "__CHANNEL__:" and "__CHANNEL__:-1" give none.
  if (ec != std::errc{} || end != text.data() + text.size() || id < 0) return std::nullopt;
  return id;
}

Channel::Channel(std::int64_t callback, Sink sink) : state_(std::make_shared<State>()) {
  state_->callback = callback;
  state_->sink = std::move(sink);
}

void Channel::send(Json message) const {
  if (!state_) return;
  // The sink runs under the channel's lock so that numbering and hand-over keep one order.
  std::lock_guard lock(state_->mu);
  if (state_->ended) return;
  Json item = Json::object();
  item["index"] = state_->next++;
  item["message"] = std::move(message);
  if (state_->sink) state_->sink(state_->callback, std::move(item));
}

void Channel::end() const {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  if (state_->ended) return;
  state_->ended = true;
  Json item = Json::object();
  // The closing item takes the next free index: after messages 0 and 1 it carries 2.
  item["index"] = state_->next;
  item["end"] = true;
  if (state_->sink) state_->sink(state_->callback, std::move(item));
}

}  // namespace calderix
