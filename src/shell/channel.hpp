// An ordered one-way stream from a command to one page callback. The page passes it in a
// command's arguments as the text "__CHANNEL__:<callback>"; each message goes out as
// {index, message}, and the stream closes with {index, end: true}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// The callback number of a channel argument, or none when the text is not one.
std::optional<std::int64_t> parse_channel_ref(std::string_view text);

class Channel {
 public:
  // Receives each numbered item ({index, message} or {index, end: true}) in index order.
  using Sink = std::function<void(std::int64_t callback, Json item)>;

  Channel() = default;
  Channel(std::int64_t callback, Sink sink);

  // False for a channel that reaches no page (sends are dropped).
  bool valid() const { return state_ != nullptr; }
  std::int64_t callback() const { return state_ ? state_->callback : -1; }

  // Numbers and hands over one message; messages after end() are dropped.
  void send(Json message) const;
  // Closes the stream; a second call does nothing.
  void end() const;

 private:
  struct State {
    std::int64_t callback = 0;
    Sink sink;
    std::mutex mu;
    std::int64_t next = 0;
    bool ended = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace calderix
