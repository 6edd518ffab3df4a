// The meeting point of the shell and the program's commands: one call from a page, its
// one-shot answer channel, and the dispatcher that runs the command behind a name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace calderix {

// Answers one page call exactly once: resolve with a JSON value or reject with a sentence.
// Copies share the same channel; a second answer is ignored.
class ReplyHandle {
 public:
  // ok = true: value is the result; ok = false: value is the rejection (a JSON string).
  using Sink = std::function<void(bool ok, Json value)>;
  // The same, with what a rejection tells beside its sentence (an object such as
  // {"class": "signIn", "profile": "dev"}, null when nothing): the hosts hand it to the page.
  using DetailedSink = std::function<void(bool ok, Json value, const Json& failure)>;

  ReplyHandle() = default;
  explicit ReplyHandle(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}
  explicit ReplyHandle(DetailedSink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(Json value) const { answer(true, std::move(value), Json(nullptr)); }
  void reject(std::string sentence) const { answer(false, Json(std::move(sentence)), Json(nullptr)); }
  void reject(std::string sentence, Json failure) const {
    answer(false, Json(std::move(sentence)), std::move(failure));
  }
  bool answered() const { return state_ && state_->used.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    explicit State(DetailedSink s) : detailed(std::move(s)) {}
    Sink sink;
    DetailedSink detailed;
    std::atomic<bool> used{false};
  };
  void answer(bool ok, Json value, Json failure) const {
    if (!state_ || state_->used.exchange(true)) return;
    if (state_->detailed) state_->detailed(ok, std::move(value), failure);
    else if (state_->sink) state_->sink(ok, std::move(value));
  }
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;
  // The arguments object; none when the page sent a raw byte payload instead. Hosts read the
  // page's text with json::parse (core/json_reader.hpp), which keeps repeated keys so that the
  // argument readers can refuse them.
  std::optional<Json> args = Json::object();
  std::string window = "main";
  std::uint64_t page = 0;  // the page of the window that made the call (PageWork::current)
  ReplyHandle reply;
};

class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  // True when the name is a program command with an arm: the call then belongs to the arm,
  // which answers it. False for any other name, without answering.
  virtual bool dispatch(CommandCall call) = 0;
};

}  // namespace calderix
