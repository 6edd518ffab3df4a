/*
 * Drives the command dispatcher end to end through an in-process shell and a reply probe. Tests
 * register small handlers in the fixture's registry, send a call by name, then check what came
 * back: a value, a user's sentence, or a fault that also leaves a log line and an `app-panic`
 * event. Synchronous handlers must answer before `dispatch` returns, while coroutine handlers
 * answer later from the runtime, so those tests wait on a probe, promise or flag. The last two
 * tests leave the fixture aside and use a bare registry and a whole backend.
 */
#include "dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "app/backend.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/no_args.hpp"
#include "dispatch/refusal_details.hpp"
#include "shell/bridge_wire.hpp"
#include "support/command_harness.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace calderix::dispatch {
namespace {

// The field is optional so that a call with an empty object still parses; handlers then read it as
// false through `value_or(false)`.
struct FailArgs {
  std::optional<bool> fail;
};

}  // namespace
}  // namespace calderix::dispatch

// Stands at global scope, which is why both namespaces are closed above and opened again below. It
// has to come before the handlers that take `FailArgs`.
CALDERIX_RECORD(calderix::dispatch::FailArgs, "FailArgs", false, optional("fail", &A::fail));

namespace calderix::dispatch {
namespace {

using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

// Ties the call to the probe through its handle, so the probe must outlive any answer that may
// still arrive.
CommandCall make_call(std::string name, Json args, const ReplyProbe& probe) {
  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.reply = probe.handle();
  return call;
}

// Member order matters: the app is built on the runtime and the shell, and the dispatcher on the
// app, registry and panic report, so each is declared after what it refers to and destroyed before
// it.
struct DispatcherTest : ::testing::Test {
  TempHome home;
  FakeShell shell;
  Runtime runtime{Runtime::Options{2, 2}};
  App app{runtime, shell};
  PanicReport panic;
  CommandRegistry registry;
  Dispatcher dispatcher{app, registry, panic};

  // Without a shell the report would still write its log line but send no `app-panic` event, and
  // the fault tests count those events.
  DispatcherTest() { panic.set_shell(&shell); }
  // The destructor body runs before any member is destroyed, so the runtime is shut down while the
  // dispatcher, registry and shell that its tasks use still exist.
  ~DispatcherTest() override { runtime.shutdown(); }

  ReplyProbe::Answer run(std::string name, Json args = Json::object()) {
    return testing::call_command(dispatcher, std::move(name), std::move(args));
  }
};

// Goes through the table twice, first to register a handler of the right kind under each armed
// name, then to call each one. The handlers return their own name, so a call routed to the wrong
// arm shows up as a wrong value.
TEST_F(DispatcherTest, EveryTableNameReachesItsArmOfItsKind) {
  std::atomic<int> sync_runs{0};
  std::size_t armed = 0;
  for (const auto& info : command_table()) {
    if (!info.has_arm()) continue;
    ++armed;
    std::string name(info.name);
    if (info.kind == CommandKind::Sync) {
      // The name is captured by copy because the loop's string is gone after this pass while the
      // handler stays in the registry.
      registry.add(name, [&sync_runs, name](const NoArgs&, CommandContext& ctx) -> std::string {
        EXPECT_EQ(ctx.command(), name);
        ++sync_runs;
        return name;
      });
    } else {
      // A coroutine lambda reads its captures from the closure object, not from its own frame, so
      // the registered closure has to stay alive until the task has finished.
      registry.add(name, [name](const NoArgs&, CommandContext& ctx) -> Task<std::string> {
        EXPECT_EQ(ctx.command(), name);
        co_return name;
      });
    }
  }
  std::size_t sync_count = 0;
  for (const auto& info : command_table()) {
    if (!info.has_arm()) continue;
    ReplyProbe probe;
    ASSERT_TRUE(dispatcher.dispatch(make_call(std::string(info.name), Json::object(), probe))) << info.name;
    if (info.kind == CommandKind::Sync) {
      ++sync_count;
      // For a synchronous command the answer must be there already, without waiting; a coroutine
      // command is only held to the wait below.
      ASSERT_TRUE(probe.now().has_value()) << info.name << " answered before dispatch returned";
    }
    auto answer = probe.wait();
    ASSERT_TRUE(answer) << info.name;
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->value, std::string(info.name));
  }
  // The counts pin the table: 235 names with an arm, 50 of them synchronous, which leaves 185
  // coroutines. Adding or removing a command means changing them here.
  EXPECT_EQ(armed, 235u);
  EXPECT_EQ(sync_count, 50u);
  EXPECT_EQ(sync_runs.load(), 50);
}

TEST_F(DispatcherTest, NearMissesAndArmlessNamesAreUnknownAndLeftUnanswered) {
  registry.add("data_folder_path", [](const NoArgs&, CommandContext&) -> Json { return "ran"; });
  // Matching is exact in case, spaces and length. The last entry gives its length as 17, the 16
  // characters of the name plus the NUL, because a plain literal would stop at the NUL and become
  // the valid name. `list_ec2_instances` fails here since this test registers no handler for it.
  for (std::string name : std::vector<std::string>{"Data_folder_path", "data_folder_path ", " data_folder_path", "DATA_FOLDER_PATH",
                           "data_folder_pat", "update_native_toolbar", "", "list_ec2_instances",
                           "plugin:app|version", std::string("data_folder_path\0", 17)}) {
    ReplyProbe probe;
    // A false return leaves the answer to the caller, so the dispatcher must not have touched the
    // reply as well.
    EXPECT_FALSE(dispatcher.dispatch(make_call(name, Json::object(), probe))) << name;
    EXPECT_EQ(probe.count(), 0) << name;
  }
  EXPECT_EQ(run("data_folder_path").value, "ran");
}

TEST_F(DispatcherTest, UserErrorRejectsWithItsSentence) {
  registry.add("quit_app", [](const NoArgs&, CommandContext&) -> Json { throw UserError("No."); });
  // The unreachable `co_return` is what makes this lambda a coroutine. Without it the exception
  // would be thrown by the plain call and not carried by the task.
  registry.add("list_ec2_instances", [](const NoArgs&, CommandContext&) -> Task<Json> {
    throw UserError("Could not list instances.");
    co_return nullptr;
  });
  auto a = run("quit_app");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "No.");
  auto b = run("list_ec2_instances");
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.value, "Could not list instances.");
  // A `UserError` is an ordinary refusal, so it raises no panic event in either kind of handler.
  EXPECT_TRUE(shell.events_named("app-panic").empty());
}

TEST_F(DispatcherTest, AJsonAnswerReachesTheReplyWithoutACopy) {
  // A large answer (a page of records) is moved along, not copied: the reply holds the very
  // text buffer the command made.
  std::atomic<const char*> made{nullptr};
  registry.add("list_ec2_instances", [&made](const NoArgs&, CommandContext&) -> Task<Json> {
    // 4096 characters are far beyond any small-string buffer, so the text lies on the heap and a
    // move keeps its address while a copy would change it.
    Json answer = Json::array({std::string(4096, 'x')});
    made = answer[0].get_ref<const std::string&>().data();
    co_return answer;
  });
  std::promise<const char*> received;
  CommandCall call;
  call.name = "list_ec2_instances";
  call.reply = ReplyHandle([&received](bool ok, Json value) {
    // Anything but a successful array gives a null pointer, which can't equal the address recorded
    // by the handler.
    received.set_value(ok && value.is_array() ? value[0].get_ref<const std::string&>().data() : nullptr);
  });
  ASSERT_TRUE(dispatcher.dispatch(std::move(call)));
  auto answer = received.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(answer.get(), made.load());
}

TEST_F(DispatcherTest, ARefusalCarriesWhatTheRegisteredDetailsSayOfItsSentence) {
  // A null result means there is nothing to add, and the wire reply then has no `failure` member
  // at all.
  app.emplace_state<RefusalDetails>(RefusalDetails{[](std::string_view sentence) {
    return sentence == "Sign in first." ? Json{{"class", "signIn"}, {"profile", "dev"}} : Json(nullptr);
  }});
  registry.add("list_ec2_instances", [](const FailArgs& args, CommandContext&) -> Task<Json> {
    if (args.fail.value_or(false)) throw UserError("Sign in first.");
    throw UserError("Something else.");
    co_return nullptr;
  });
  for (bool sign_in : {true, false}) {
    std::promise<std::string> wire;
    CommandCall call;
    call.name = "list_ec2_instances";
    call.args = Json{{"fail", sign_in}};
    // This kind of sink receives the details as a third argument; a sink with two parameters gets
    // the sentence alone.
    call.reply = ReplyHandle(ReplyHandle::DetailedSink(
        [&wire](bool ok, Json value, const Json& failure) { wire.set_value(wire_reply(7, ok, value, {}, failure)); }));
    ASSERT_TRUE(dispatcher.dispatch(std::move(call)));
    EXPECT_EQ(wire.get_future().get(),
              sign_in ? R"({"id":7,"ok":false,"value":"Sign in first.","failure":{"class":"signIn","profile":"dev"}})"
                      : R"({"id":7,"ok":false,"value":"Something else."})");
  }
  // A plain sink still gets the sentence alone.
  auto a = run("list_ec2_instances", {{"fail", true}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "Sign in first.");
}

TEST_F(DispatcherTest, AFaultInAnAsyncCommandIsReportedAndTheNextCommandStillAnswers) {
  registry.add("list_ec2_instances", [](const FailArgs& args, CommandContext&) -> Task<Json> {
    // Suspending first makes the exception arise after the coroutine has been resumed, not during
    // the dispatch call.
    co_await sleep_for(std::chrono::milliseconds(1));
    if (args.fail.value_or(false)) throw std::out_of_range("vector index 7 out of range");
    co_return "listed";
  });
  auto failed = run("list_ec2_instances", {{"fail", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, fault_sentence("list_ec2_instances"));
  auto events = shell.events_named("app-panic");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_EQ(events[0].window, "main");
  const std::string log = home.log_text();
  EXPECT_NE(log.find("ERROR [panic] vector index 7 out of range at list_ec2_instances\n"), std::string::npos) << log;
  // One newline in the whole log shows that the fault was written once.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

  auto ok = run("list_ec2_instances");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, "listed");
}

TEST_F(DispatcherTest, AFaultInASyncCommandIsReportedToo) {
  // An int carries no message, so the log line falls back to the word `panic`.
  registry.add("quit_app", [](const NoArgs&, CommandContext&) -> Json { throw 42; });
  auto a = run("quit_app");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(shell.events_named("app-panic").size(), 1u);
  EXPECT_NE(home.log_text().find("ERROR [panic] panic at quit_app"), std::string::npos);
}

TEST_F(DispatcherTest, AnAsyncCommandRunsToTheEndWithoutAnyoneWaiting) {
  std::atomic<bool> finished{false};
  registry.add("start_tunnel", [&finished](const NoArgs&, CommandContext&) -> Task<void> {
    co_await sleep_for(std::chrono::milliseconds(5));
    finished = true;
  });
  CommandCall call;
  call.name = "start_tunnel";  // no reply channel: the page went away
  EXPECT_TRUE(dispatcher.dispatch(std::move(call)));
  // Polls for at most 2000 rounds of a millisecond or more, so a task that never finishes fails
  // the test and doesn't hang it.
  for (int i = 0; i < 2000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(finished);
}

TEST_F(DispatcherTest, UnregisteredStateIsRefusedNamingTheParameter) {
  struct TunnelManager {
    int sessions = 3;
  };
  // Registering works before the state exists. The lookup happens on each call, so the same
  // handler succeeds once the state has been added.
  registry.add("list_tunnels", [](const NoArgs&, CommandContext& ctx) -> int {
    return ctx.state<TunnelManager>("manager").sessions;
  });
  auto before = run("list_tunnels");
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.value, "command list_tunnels cannot run yet: its manager is not set up");
  app.emplace_state<TunnelManager>();
  EXPECT_EQ(run("list_tunnels").value, 3);
  // State is held once per type: a second object of the same type is refused, not swapped in.
  EXPECT_THROW(app.emplace_state<TunnelManager>(), std::logic_error);
}

// The table decides both which names may be registered and whether the handler must be a
// coroutine. A name can be taken once, and the refused attempts before it leave it free.
TEST(CommandRegistry, RefusesNamesOutsideTheTableAndTheWrongKind) {
  CommandRegistry r;
  auto sync = [](const NoArgs&, CommandContext&) {};
  auto async = [](const NoArgs&, CommandContext&) -> Task<void> { co_return; };
  EXPECT_THROW(r.add("update_native_toolbar", sync), std::logic_error);
  EXPECT_THROW(r.add("plugin:app|version", sync), std::logic_error);
  EXPECT_THROW(r.add("not_a_command", sync), std::logic_error);
  EXPECT_THROW(r.add("list_ec2_instances", sync), std::logic_error);
  EXPECT_THROW(r.add("quit_app", async), std::logic_error);
  r.add("quit_app", sync);
  EXPECT_THROW(r.add("quit_app", sync), std::logic_error);
  EXPECT_TRUE(r.has_arm("quit_app"));
  EXPECT_FALSE(r.has_arm("show_main_window"));
}

TEST(Backend, BuildsTheDispatcherWithTheRegisteredArms) {
  TempHome home;
  FakeShell shell;
  auto backend = make_backend(shell, BackendOptions{.runtime = {2, 2}, .open_activity_log = false});
  ReplyProbe probe;
  CommandCall call = make_call("data_folder_path", Json::object(), probe);
  EXPECT_TRUE(backend->dispatcher().dispatch(std::move(call)));
  ASSERT_TRUE(probe.now());
  EXPECT_EQ(probe.now()->value, home.data().string());
  // Asking by type alone gives a null pointer when no such state was added, unlike the named
  // lookup in a command, which refuses the call.
  EXPECT_EQ(backend->app().state<int>(), nullptr);
  // A fault in any detached task is reported too.
  backend->runtime().spawn("tray refresh", []() -> Task<void> {
    throw std::runtime_error("bad tray");
    co_return;
  }());
  // The task is detached, so the test watches for its event. Reading the log afterwards relies on
  // the line being written before the event is sent.
  for (int i = 0; i < 2000 && shell.events_named("app-panic").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(shell.events_named("app-panic").size(), 1u);
  EXPECT_NE(home.log_text().find("ERROR [panic] bad tray at tray refresh"), std::string::npos);
}

}  // namespace
}  // namespace calderix::dispatch
