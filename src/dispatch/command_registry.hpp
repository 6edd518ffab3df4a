// The arms behind the command names. A command is a plain function with one arguments record
// in and one answer out, both described with the codec:
//
//   Answer f(const Args&, CommandContext&);        // synchronous: runs inside the dispatcher
//   Task<Answer> f(const Args&, CommandContext&);  // asynchronous: runs as a task on the runtime
//
// registry.add("query_activity_log", &query_activity_log) reads Args from the call
// (dispatch/command_args.hpp) and writes the answer with the codec (void answers null). The
// kind comes from the return type and must match the command table. Each feature folder
// registers its commands through its Module (dispatch/module.hpp); a name without an arm is
// answered as an unknown command.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/codec/codec.hpp"
#include "core/runtime.hpp"
#include "dispatch/command_args.hpp"
#include "dispatch/command_context.hpp"

namespace calderix::dispatch {

// Runs inside the dispatcher on the thread that delivers page calls.
using SyncArm = std::function<Json(CommandContext&)>;
// Runs as a detached task on the shared runtime.
using AsyncArm = std::function<Task<Json>(CommandContext&)>;

namespace detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class A>
struct Signature<R (*)(const A&, CommandContext&)> {
  using Args = A;
  using Result = R;
};
template <class C, class R, class A>
struct Signature<R (C::*)(const A&, CommandContext&) const> : Signature<R (*)(const A&, CommandContext&)> {};
template <class C, class R, class A>
struct Signature<R (C::*)(const A&, CommandContext&)> : Signature<R (*)(const A&, CommandContext&)> {};

template <class R>
struct TaskOf {
  static constexpr bool is_task = false;
};
template <class T>
struct TaskOf<Task<T>> {
  static constexpr bool is_task = true;
  using Value = T;
};

// A Json answer is handed on as it is, moved when it can be: a large answer (a page of
// records) would otherwise be copied whole once more.
template <class Answer>
Json write_answer(Answer&& answer) {
  if constexpr (std::is_same_v<std::remove_cvref_t<Answer>, Json>) return std::forward<Answer>(answer);
  else return codec::write(answer);
}

template <class Args, class Answer, class F>
Task<Json> run_async(F fn, CommandContext& ctx) {
  const Args args = read_arguments<Args>(ctx.call());
  if constexpr (std::is_void_v<Answer>) {
    co_await fn(args, ctx);
    co_return Json(nullptr);
  } else {
    Answer answer = co_await fn(args, ctx);
    co_return write_answer(std::move(answer));
  }
}

}  // namespace detail

class CommandRegistry {
 public:
  CommandRegistry();

  // Registers the function behind a command of the table. A name that is not a command with
  // an arm, a function of the other kind, or a second arm for one name is a programming error
  // (std::logic_error). `owner` is the folder that registers it (Module passes its own).
  // Register everything before the dispatcher serves calls.
  template <class F>
  void add(std::string_view name, F fn, std::string_view owner = {}) {
    using Sig = detail::Signature<std::decay_t<F>>;
    using Args = typename Sig::Args;
    using Result = typename Sig::Result;
    if constexpr (detail::TaskOf<Result>::is_task) {
      using Answer = typename detail::TaskOf<Result>::Value;
      add_async(name, [fn](CommandContext& ctx) { return detail::run_async<Args, Answer>(fn, ctx); }, owner);
    } else {
      add_sync(
          name,
          [fn](CommandContext& ctx) -> Json {
            const Args args = read_arguments<Args>(ctx.call());
            if constexpr (std::is_void_v<Result>) {
              fn(args, ctx);
              return nullptr;
            } else {
              return detail::write_answer(fn(args, ctx));
            }
          },
          owner);
    }
  }

  // A plain function, also when its name is overloaded with the body it calls.
  template <class R, class A>
  void add(std::string_view name, R (*fn)(const A&, CommandContext&), std::string_view owner = {}) {
    add<R (*)(const A&, CommandContext&)>(name, fn, owner);
  }

  bool has_arm(std::string_view name) const;
  // The folder that registered the command's arm ("" when it has none or none was named).
  std::string_view registered_by(std::string_view name) const;
  // By index into command_table(); null when the command has no arm of that kind.
  const SyncArm* sync_arm(std::size_t index) const;
  const AsyncArm* async_arm(std::size_t index) const;

 private:
  void add_sync(std::string_view name, SyncArm arm, std::string_view owner);
  void add_async(std::string_view name, AsyncArm arm, std::string_view owner);
  std::size_t index_for(std::string_view name, bool sync) const;
  std::vector<SyncArm> sync_;
  std::vector<AsyncArm> async_;
  std::vector<std::string> owners_;
};

}  // namespace calderix::dispatch
