// The meeting point of the shell and the program's commands: one call from a page, its
// one-shot answer channel, and the dispatcher that runs the command behind a name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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
  explicit ReplyHandle(Sink sink) : state_(std::make_shared<StateOf<Sink>>(std::move(sink))) {}
  explicit ReplyHandle(DetailedSink sink) : state_(std::make_shared<StateOf<DetailedSink>>(std::move(sink))) {}
  // The same as a DetailedSink, with `answer` kept in the handle's own state rather than in a
  // std::function there: one allocation for the handle instead of two, on every call.
  template <class F>
  static ReplyHandle of(F answer) {
    ReplyHandle handle;
    handle.state_ = std::make_shared<StateOf<F>>(std::move(answer));
    return handle;
  }

  void resolve(Json value) const { answer(true, std::move(value), Json(nullptr)); }
  void reject(std::string sentence) const { answer(false, Json(std::move(sentence)), Json(nullptr)); }
  void reject(std::string sentence, Json failure) const {
    answer(false, Json(std::move(sentence)), std::move(failure));
  }
  bool answered() const { return state_ && state_->used.load(); }

 private:
  struct State {
    virtual ~State() = default;
    virtual void answer(bool ok, Json value, const Json& failure) = 0;
    std::atomic<bool> used{false};
  };
  template <class F>
  struct StateOf final : State {
    explicit StateOf(F f) : f(std::move(f)) {}
    void answer(bool ok, Json value, const Json& failure) override {
      if constexpr (std::is_same_v<F, Sink> || std::is_same_v<F, DetailedSink>) {
        if (!f) return;  // an empty sink hears nothing
      }
      if constexpr (std::is_invocable_v<F&, bool, Json, const Json&>) {
        f(ok, std::move(value), failure);
      } else {
        f(ok, std::move(value));
      }
    }
    F f;
  };
  void answer(bool ok, Json value, Json failure) const {
    if (!state_ || state_->used.exchange(true)) return;
    state_->answer(ok, std::move(value), failure);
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
  // which answers it. False for any other name, without answering, the call left as it came.
  virtual bool dispatch(CommandCall&& call) = 0;
};

}  // namespace calderix
