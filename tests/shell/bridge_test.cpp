/*
 * Drives the bridge between the web page and the program with a fake shell, a dispatcher that
 * records its calls and a loop turned by hand. A page call passes the origin, window and
 * allow-list rules, then goes to a plugin handler or to the dispatcher, and its ReplyHandle
 * carries the answer back. Events and channel messages take the other way: they gather in the
 * Outbox, which posts a flush to the loop and delivers them in batches. Nothing is delivered in
 * the fixture tests until loop.run() is called. The last two tests take Outbox and ReplyHandle
 * without the bridge.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "core/app_identity.hpp"
#include "support/fake_shell.hpp"

namespace calderix {
namespace {

using testing::FakeShell;

// A dispatcher that knows a few names and records what reached it.
class RecordingDispatcher : public CommandDispatcher {
 public:
  // Returning false leaves the call unanswered, and the bridge then says that the command was not
  // found. The name is recorded before that decision, so calls also shows names that were passed
  // on and declined.
  bool dispatch(CommandCall&& call) override {
    calls.push_back(call.name);
    windows.push_back(call.window);
    pages.push_back(call.page);
    if (call.name == "list_ec2_instances") {
      // Echoes the arguments, so a test can see that they came through the bridge unchanged.
      call.reply.resolve(call.args ? *call.args : Json());
      return true;
    }
    if (call.name == "delete_bucket") {
      call.reply.reject("The bucket was not found.");
      return true;
    }
    return false;
  }
  std::vector<std::string> calls;
  std::vector<std::string> windows;
  std::vector<std::uint64_t> pages;
};

// done is kept apart from ok so that a call nobody answered can be told from one that was
// rejected.
struct Answer {
  bool done = false;
  bool ok = false;
  Json value;
};

// The host's loop, turned by hand.
struct ManualLoop {
  std::deque<std::function<void()>> queue;
  std::vector<Json> batches;
  Outbox::Post post() {
    // The returned functions hold a pointer to this loop, so it must outlive the bridge that keeps
    // them.
    return [this](std::function<void()> f) { queue.push_back(std::move(f)); };
  }
  Outbox::Deliver deliver() {
    return [this](Json items) { batches.push_back(std::move(items)); };
  }
  void run() {
    while (!queue.empty()) {
      // Taken off the queue before it runs: work posted meanwhile lands behind it and still runs
      // in the same call.
      auto f = std::move(queue.front());
      queue.pop_front();
      f();
    }
  }
  // Batches are never cleared, so the counts that tests take from this grow over the whole test.
  std::vector<Json> items() const {
    std::vector<Json> all;
    for (const auto& b : batches)
      for (const auto& i : b) all.push_back(i);
    return all;
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  // The bridge is built from shell and loop, so both must be declared above it; that order also
  // destroys the bridge before them.
  BridgeTest() : bridge(shell, loop.post(), loop.deliver()) { bridge.set_dispatcher(&dispatcher); }

  // Returns a copy of the answer as it stands when handle() comes back, so only replies given at
  // once are seen. The sink shares ownership of the original, so a later reply would still write
  // to live memory.
  Answer call(const std::string& cmd, Json args = Json::object(), CallSource source = {"main", true}) {
    auto answer = std::make_shared<Answer>();
    bridge.handle(source, cmd, std::move(args), ReplyHandle([answer](bool ok, Json value) {
                    answer->done = true;
                    answer->ok = ok;
                    answer->value = std::move(value);
                  }));
    return *answer;
  }

  FakeShell shell;
  ManualLoop loop;
  RecordingDispatcher dispatcher;
  PageBridge bridge;
};

TEST_F(BridgeTest, AdmitsOnlyAllowedCallsFromTheMainWindowOfTheAppsOwnPages) {
  struct Case {
    std::string cmd;
    CallSource source;
    bool ok;
    std::string rejection;
  };
  // The texts tell the refusals apart. A plugin name off the allow list is "not allowed. Command
  // not found"; one on the list but without a handler is "not supported"; a program command is
  // admitted and reads "not found" only after the dispatcher has declined it.
  const std::vector<Case> cases = {
      {"plugin:app|version", {"main", true}, true, ""},
      {"plugin:app|version", {"settings", true}, false, "plugin:app|version not allowed on window \"settings\""},
      {"plugin:app|version", {"main", false}, false, "plugin:app|version not allowed from this origin"},
      {"list_ec2_instances", {"main", false}, false, "list_ec2_instances not allowed from this origin"},
      {"plugin:window|maximize", {"main", true}, false, "plugin:window|maximize not allowed. Command not found"},
      {"plugin:positioner|move_window", {"main", true}, false,
       "plugin:positioner|move_window not allowed. Command not found"},
      {"plugin:app|name", {"main", true}, false, "plugin:app|name is not supported"},
      {"update_native_toolbar", {"main", true}, false, "command update_native_toolbar not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " from " + c.source.window);
    const Answer a = call(c.cmd, Json::object(), c.source);
    ASSERT_TRUE(a.done);
    EXPECT_EQ(a.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(a.value, Json(c.rejection));
    }
  }
  // Nothing refused reached the dispatcher.
  EXPECT_EQ(dispatcher.calls, std::vector<std::string>{"update_native_toolbar"});
}

TEST_F(BridgeTest, ProgramCommandsGoToTheDispatcherWithTheirArgumentsAndWindow) {
  const Answer echoed = call("list_ec2_instances", Json{{"profile", "dev"}, {"region", "eu-west-1"}});
  EXPECT_TRUE(echoed.ok);
  EXPECT_EQ(echoed.value, (Json{{"profile", "dev"}, {"region", "eu-west-1"}}));
  EXPECT_EQ(dispatcher.windows.back(), "main");

  // A rejection by the dispatcher reaches the page word for word, with nothing added by the
  // bridge.
  const Answer failed = call("delete_bucket");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, Json("The bucket was not found."));
}

TEST_F(BridgeTest, CallsCarryTheirPageAndAReloadStopsThatPagesWork) {
  PageWork& work = shell.page_work();
  call("list_ec2_instances");
  std::vector<std::string> stopped;
  // Makes a stop callback that writes down its label. The label is captured by value because the
  // callback outlives the call that made it.
  const auto stop = [&stopped](std::string what) { return [&stopped, what] { stopped.push_back(what); }; };
  work.own("main", dispatcher.pages.back(), stop("tail"));
  // Work that ended by itself is forgotten by the id own() gave it, so the reload below must not
  // stop it a second time.
  const auto done = work.own("main", dispatcher.pages.back(), stop("ended by itself"));
  work.forget(done);
  work.own("other", 0, stop("other window"));

  // A reload stops only what the old page of that window still owned: not the forgotten work, nor
  // the other window's.
  bridge.page_loaded("main");
  EXPECT_EQ(stopped, std::vector<std::string>{"tail"});
  call("list_ec2_instances");
  // The page number changed with the reload, which is how work begun by the old page can be told
  // from the new page's.
  EXPECT_NE(dispatcher.pages.back(), dispatcher.pages.front());
  // A start from the old page that finishes after the reload is stopped at once.
  EXPECT_EQ(work.own("main", dispatcher.pages.front(), stop("late")), 0u);
  EXPECT_EQ(stopped, (std::vector<std::string>{"tail", "late"}));
  work.own("main", dispatcher.pages.back(), stop("new page"));
  bridge.page_closed("main");
  EXPECT_EQ(stopped, (std::vector<std::string>{"tail", "late", "new page"}));
  EXPECT_EQ(work.size(), 1u);  // the other window's
}

TEST_F(BridgeTest, WithoutADispatcherProgramCommandsAreNotFound) {
  // Having no dispatcher reads to the page just like an unknown command.
  bridge.set_dispatcher(nullptr);
  const Answer a = call("list_ec2_instances");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, Json("command list_ec2_instances not found"));
}

TEST_F(BridgeTest, AppVersionAnswersTheBuiltVersion) {
  EXPECT_EQ(call("plugin:app|version").value, Json(std::string(kAppVersion)));
}

TEST_F(BridgeTest, DialogsAnswerWithTheUsersChoice) {
  // Saying no is an answer, not a failure: the call succeeds with false.
  shell.answer_dialogs(false);
  Answer confirm = call("plugin:dialog|confirm", Json{{"message", "Delete the bucket?"}});
  EXPECT_TRUE(confirm.ok);
  EXPECT_EQ(confirm.value, Json(false));
  shell.answer_dialogs(true);
  EXPECT_EQ(call("plugin:dialog|confirm", Json{{"message", "Sure?"}}).value, Json(true));

  Answer alert = call("plugin:dialog|message", Json{{"message", "Saved"}});
  EXPECT_TRUE(alert.ok);
  // Two confirms and one message so far, in call order, so index 2 is the message.
  ASSERT_EQ(shell.dialogs().size(), 3u);
  EXPECT_TRUE(shell.dialogs()[0].confirm);
  EXPECT_EQ(shell.dialogs()[0].message, "Delete the bucket?");
  EXPECT_FALSE(shell.dialogs()[2].confirm);

  EXPECT_FALSE(call("plugin:dialog|message", Json{{"title", "no message"}}).ok);

  shell.answer_file_dialogs(std::vector<std::string>{"/tmp/a.csv", "/tmp/b.csv"});
  EXPECT_EQ(call("plugin:dialog|open", Json{{"options", {{"multiple", true}}}}).value,
            (Json{"/tmp/a.csv", "/tmp/b.csv"}));
  // The same two files are chosen, but without "multiple" the page gets only the first, as a plain
  // string and not as a list of one.
  EXPECT_EQ(call("plugin:dialog|open", Json{{"options", Json::object()}}).value, Json("/tmp/a.csv"));
  // A cancelled file dialog answers null.
  shell.answer_file_dialogs(std::nullopt);
  EXPECT_EQ(call("plugin:dialog|save", Json{{"options", {{"defaultPath", "x.csv"}}}}).value, Json());
}

TEST_F(BridgeTest, WindowClipboardAndProcessPluginsReachTheShell) {
  EXPECT_TRUE(call("plugin:window|hide").ok);
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_TRUE(call("plugin:clipboard-manager|write_text", Json{{"text", "arn:aws:s3:::b"}}).ok);
  EXPECT_FALSE(call("plugin:webview|set_webview_zoom", Json{{"value", -1}}).ok);
  const auto zoomed = call("plugin:webview|set_webview_zoom", Json{{"value", 1.25}});
  EXPECT_TRUE(zoomed.ok);
  EXPECT_EQ(zoomed.value, (Json{{"native", true}}));
  EXPECT_TRUE(call("plugin:process|exit", Json{{"code", 0}}).ok);

  const auto ops = shell.window_ops();
  // Only hide and toggle are window operations; zoom, clipboard and exit reach the shell by other
  // ways and must not be counted here.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0], std::make_pair(std::string("main"), WindowOp::Hide));
  EXPECT_EQ(ops[1], std::make_pair(std::string("main"), WindowOp::ToggleMaximize));
  EXPECT_EQ(shell.clipboard(), std::vector<std::string>{"arn:aws:s3:::b"});
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(BridgeTest, AddedPluginsServeAllowedNamesOnly) {
  // The name is on the allow list but nothing serves it yet; the same call succeeds once a handler
  // is added.
  EXPECT_EQ(call("plugin:updater|check").value, Json("plugin:updater|check is not supported"));
  bridge.add_plugin("plugin:updater|check", [](const CallSource& source, const Json& args, ReplyHandle reply) {
    // A handler may throw instead of rejecting: the bridge turns the exception's text into the
    // rejection.
    if (args.contains("fail")) throw std::runtime_error("The update server did not answer.");
    reply.resolve(Json{{"window", source.window}});
  });
  bridge.add_plugin("plugin:window|maximize", [](const CallSource&, const Json&, ReplyHandle reply) {
    reply.resolve(true);
  });
  EXPECT_EQ(call("plugin:updater|check").value, (Json{{"window", "main"}}));
  const Answer failed = call("plugin:updater|check", Json{{"fail", true}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, Json("The update server did not answer."));
  EXPECT_FALSE(call("plugin:window|maximize").ok) << "the allow list still decides";
}

TEST_F(BridgeTest, EventsReachTheSubscriptionsWhoseTargetMatches) {
  const Json any = Json{{"kind", "Any"}};
  const Json main_only = Json{{"kind", "AnyLabel"}, {"label", "main"}};
  const Json other_only = Json{{"kind", "AnyLabel"}, {"label", "other"}};
  // The id given by listen is needed twice: it is repeated inside each event payload, and unlisten
  // takes it.
  const auto id_any = call("plugin:event|listen", Json{{"event", "app-link"}, {"target", any}, {"handler", 1}}).value;
  call("plugin:event|listen", Json{{"event", "app-link"}, {"target", main_only}, {"handler", 2}});
  call("plugin:event|listen", Json{{"event", "app-link"}, {"target", other_only}, {"handler", 3}});
  call("plugin:event|listen", Json{{"event", "tunnels-changed"}, {"target", any}, {"handler", 4}});

  bridge.emit("app-link", nullptr);              // every window: 1, 2, 3
  bridge.emit("app-link", Json(7), "main");      // window main: 1, 2
  loop.run();
  // The two emits queue five items but post a single flush, so the page is called once.
  ASSERT_EQ(loop.batches.size(), 1u) << "one batch per loop turn";
  const auto items = loop.items();
  std::vector<std::int64_t> callbacks;
  for (const auto& i : items) callbacks.push_back(i["callback"].get<std::int64_t>());
  // Items keep the order of the emits, and within one emit that of the subscriptions. The second
  // emit leaves out handler 3, which listens for the window "other".
  EXPECT_EQ(callbacks, (std::vector<std::int64_t>{1, 2, 3, 1, 2}));
  EXPECT_EQ(items[0]["payload"], (Json{{"event", "app-link"}, {"id", id_any}, {"payload", nullptr}}));
  EXPECT_EQ(items[3]["payload"]["payload"], Json(7));

  // Unsubscribed handlers hear nothing more; a reloaded page loses its subscriptions.
  EXPECT_TRUE(call("plugin:event|unlisten", Json{{"event", "app-link"}, {"eventId", id_any}}).ok);
  bridge.emit("app-link", nullptr, "main");
  loop.run();
  EXPECT_EQ(loop.items().back()["callback"], Json(2));
  // Five from before plus one: handler 1 is unsubscribed and handler 3 targets another window, so
  // only handler 2 hears this event.
  EXPECT_EQ(loop.items().size(), 6u);
  bridge.page_loaded("main");
  bridge.emit("tunnels-changed", Json::object());
  loop.run();
  // Handler 4 listened for this event until the reload, so an unchanged count shows that its
  // subscription went with the page.
  EXPECT_EQ(loop.items().size(), 6u);
}

TEST_F(BridgeTest, PageEmitsAndBadSubscriptionsAreAnswered) {
  call("plugin:event|listen", Json{{"event", "calderix-theme-change"}, {"target", {{"kind", "Any"}}}, {"handler", 9}});
  EXPECT_TRUE(call("plugin:event|emit", Json{{"event", "calderix-theme-change"}, {"payload", "dark"}}).ok);
  // No payload is given here, and the event is still sent.
  EXPECT_TRUE(call("plugin:event|emit_to", Json{{"target", "main"}, {"event", "calderix-theme-change"}}).ok);
  loop.run();
  EXPECT_EQ(loop.items().size(), 2u);

  // Refused in turn: a name with a blank and an exclamation mark, an unknown kind of target, and a
  // subscription without a handler.
  EXPECT_FALSE(call("plugin:event|listen", Json{{"event", "bad name!"}, {"handler", 1}}).ok);
  EXPECT_FALSE(call("plugin:event|listen", Json{{"event", "x"}, {"target", {{"kind", "Nope"}}}, {"handler", 1}}).ok);
  EXPECT_FALSE(call("plugin:event|listen", Json{{"event", "x"}}).ok);
}

TEST_F(BridgeTest, PluginArgumentsAreRefusedLikeCommandArguments) {
  struct Case {
    const char* cmd;
    Json args;
    const char* rejection;
  } cases[] = {
      {"plugin:event|listen", Json{{"event", "x"}}, "command plugin:event|listen missing required key handler"},
      {"plugin:dialog|message", Json{{"title", "no message"}}, "command plugin:dialog|message missing required key message"},
      {"plugin:clipboard-manager|write_text", Json{{"text", 5}},
       "invalid args `text` for command `plugin:clipboard-manager|write_text`: invalid type: integer `5`, expected a "
       "string"},
      {"plugin:dialog|open", Json{{"options", {{"multiple", "yes"}}}},
       "invalid args `options` for command `plugin:dialog|open`: invalid type: string \"yes\", expected a boolean"},
      {"plugin:process|exit", Json{{"code", 1.5}},
       "invalid args `code` for command `plugin:process|exit`: invalid type: floating point `1.5`, expected i32"},
  };
  for (const auto& c : cases) {
    const Answer a = call(c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.cmd;
    EXPECT_EQ(a.value, Json(c.rejection)) << c.cmd;
  }
  // Arguments are checked before anything is done: no dialog opened, nothing was copied and no
  // exit was asked for.
  EXPECT_TRUE(shell.dialogs().empty());
  EXPECT_TRUE(shell.clipboard().empty());
  EXPECT_EQ(shell.exit_code(), std::nullopt);
}

TEST_F(BridgeTest, ChannelMessagesArriveNumberedAndInOrderBetweenEvents) {
  // Without a target the subscription still hears an event sent to every window.
  call("plugin:event|listen", Json{{"event", "kafka-tail"}, {"handler", 5}});
  Channel channel = bridge.open_channel("__CHANNEL__:42");
  ASSERT_TRUE(channel.valid());
  // A channel needs both the prefix and a number after it. Otherwise the channel is returned
  // invalid, without a throw.
  EXPECT_FALSE(bridge.open_channel("__CHANNEL__:x").valid());
  EXPECT_FALSE(bridge.open_channel("42").valid());

  channel.send("a");
  bridge.emit("kafka-tail", 1);
  channel.send("b");
  channel.end();
  // Sent after the end, so it is dropped and takes no index.
  channel.send("late");
  loop.run();
  const auto items = loop.items();
  // The messages a and b, the event between them, and the end mark. Channel and event share one
  // queue, so the order of the calls is kept. Only channel items are numbered, and the end takes
  // the next index, 2.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], (Json{{"callback", 42}, {"payload", {{"index", 0}, {"message", "a"}}}}));
  EXPECT_EQ(items[1]["callback"], Json(5));
  EXPECT_EQ(items[2]["payload"], (Json{{"index", 1}, {"message", "b"}}));
  EXPECT_EQ(items[3]["payload"], (Json{{"index", 2}, {"end", true}}));
}

TEST(Outbox, ConcurrentSendersKeepIndexOrderAcrossBatchesFlushedOnManyThreads) {
  std::mutex mu;
  std::vector<std::int64_t> seen;
  std::vector<std::thread> flushers;
  std::mutex flushers_mu;
  // Posting starts a new thread for every flush, so several can run at once, far harsher than a
  // real loop. The vector needs its lock because any sender may be the one that posts.
  Outbox outbox(
      [&](std::function<void()> f) {
        std::lock_guard l(flushers_mu);
        flushers.emplace_back(std::move(f));
      },
      [&](Json items) {
        std::lock_guard l(mu);
        for (const auto& i : items) seen.push_back(i["payload"]["index"].get<std::int64_t>());
      });
  Channel channel(1, [&](std::int64_t cb, Json item) { outbox.push(cb, std::move(item)); });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([&] {
      for (int i = 0; i < 500; ++i) channel.send(i);
    });
  // Senders are joined first: after that none of them can add another flusher, and the list can be
  // joined in full.
  for (auto& s : senders) s.join();
  {
    std::lock_guard l(flushers_mu);
    for (auto& f : flushers) f.join();
  }
  // Takes whatever might still be waiting once all the threads are done.
  outbox.flush();
  ASSERT_EQ(seen.size(), 2000u);
  // 4 senders with 500 messages each give indexes 0 to 1999. They must arrive strictly ascending,
  // so taking an index and queueing the item cannot be split by another sender, and batches cannot
  // overtake each other. The check is fatal so that one slip does not print thousands of lines.
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<std::int64_t>(i));
}

// However a handle is made, its copies share one answer: the first counts, the rest are
// dropped, and a rejection's details reach the sinks that take them.
TEST(ReplyHandle, AnswersOnceWithItsDetailsWhicheverWayItIsMade) {
  struct Heard {
    int times = 0;
    // Starts true, so the false expected below can only have been written by the rejection.
    bool ok = true;
    Json value;
    Json failure;
  };
  // Ways 0 and 1 give a sink that takes the failure details, way 2 one that does not. The sinks
  // write to h by reference, so h has to outlive the handle.
  const auto made = [](Heard& h, int way) {
    const auto detailed = [&h](bool ok, Json value, const Json& failure) {
      ++h.times;
      h.ok = ok;
      h.value = std::move(value);
      h.failure = failure;
    };
    if (way == 0) return ReplyHandle(ReplyHandle::DetailedSink(detailed));
    if (way == 1) return ReplyHandle::of(detailed);
    return ReplyHandle([&h](bool ok, Json value) {
      ++h.times;
      h.ok = ok;
      h.value = std::move(value);
    });
  };
  for (int way = 0; way < 3; ++way) {
    Heard h;
    const ReplyHandle reply = made(h, way);
    const ReplyHandle copy = reply;
    EXPECT_FALSE(copy.answered()) << way;
    // The copy answers first, so the original's resolve is dropped, and the original reports
    // itself answered although it was not the one used.
    copy.reject("No.", Json{{"class", "signIn"}});
    reply.resolve(1);
    EXPECT_TRUE(reply.answered()) << way;
    EXPECT_EQ(h.times, 1) << way;
    EXPECT_FALSE(h.ok) << way;
    EXPECT_EQ(h.value, "No.") << way;
    // The plain sink of way 2 has no parameter for details, so failure stays null there while the
    // rejection text still arrives.
    const Json details = way < 2 ? Json{{"class", "signIn"}} : Json();
    EXPECT_EQ(h.failure, details) << way;
  }
  // A handle with an empty sink, or none, takes an answer and tells nobody.
  EXPECT_NO_THROW(ReplyHandle(ReplyHandle::Sink()).resolve(1));
  EXPECT_NO_THROW(ReplyHandle(ReplyHandle::DetailedSink()).reject("No."));
  EXPECT_NO_THROW(ReplyHandle().resolve(1));
}

}  // namespace
}  // namespace calderix
