// The alarm watch's notices through our libnotify layer to a notification server on a private
// session bus (python-dbusmock's notification daemon, started by the test): what the server is
// sent (markup escaped, the program's icon), what a click on the notification does, and what a
// desktop without a server answers. Run under dbus-run-session;
// without a session bus the tests are skipped.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cloudwatch/alarm_notices.hpp"
#include "shell/gtk/desktop_notifier.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Runs the default main context until done() holds; false when the failsafe deadline passed
// first (a hung server fails the test instead of hanging it).
bool spin_until(const std::function<bool()>& done) {
  bool expired = false;
  const guint timer = g_timeout_add_seconds(
      30, +[](gpointer p) -> gboolean { *static_cast<bool*>(p) = true; return G_SOURCE_REMOVE; }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// One Notify call as the server received it.
struct NotifyCall {
  std::uint32_t id = 0;  // what the server answered: the mock counts from 1
  std::string app;
  std::uint32_t replaces = 0;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::string icon;
  std::string desktop_entry;  // the hint of that name
};

// Before any server owns the name (these tests come first in the file, ahead of the suite that
// starts one): the notifier reports why nothing was shown, and the log says it once for a run of
// failures.
TEST(NoNotificationServer, TheFailureIsAnsweredAndLoggedOnce) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run under dbus-run-session";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_TRUE(bus) << error->message;
  GVariant* owner = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBusName),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_TRUE(owner);
  gboolean has_owner = TRUE;
  g_variant_get(owner, "(b)", &has_owner);
  g_variant_unref(owner);
  g_object_unref(bus);
  ASSERT_FALSE(has_owner) << "a notification server already runs on this bus";

  TempHome home;
  DesktopNotifier notifier;
  for (const char* tag : {"", "", "watch"}) {
    SCOPED_TRACE(tag);
    const auto failure = notifier.notify(Notification{"Title", "Body", tag}, [] {});
    EXPECT_EQ(failure, std::optional<std::string>("no notification server is running"));
  }
  const std::string log = home.log_text();
  EXPECT_NE(log.find("WARN  [notifications] Notification not shown: no notification server is running\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Notification not shown"), log.rfind("Notification not shown")) << log;
}

class NotificationServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      g_clear_error(&error);
      return;
    }
    const char* argv[] = {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &server_, &error)) {
      g_clear_error(&error);
      return;
    }
    bool owned = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus_, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer p) { *static_cast<bool*>(p) = true; }, nullptr,
        &owned, nullptr);
    spin_until([&] { return owned; });
    g_bus_unwatch_name(watch);
    ready_ = owned;
  }

  static void TearDownTestSuite() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      g_spawn_close_pid(server_);
    }
    if (bus_) g_object_unref(bus_);
  }

  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run under dbus-run-session";
    ASSERT_TRUE(ready_) << "the notification server did not start";
  }

  // Every Notify the server has received since it started, in order.
  static std::vector<NotifyCall> notify_calls() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kBusName, kPath, kMockInterface, "GetCalls", nullptr,
                                                  G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                  nullptr, &error);
    std::vector<NotifyCall> out;
    if (!reply) {
      ADD_FAILURE() << "GetCalls: " << error->message;
      g_clear_error(&error);
      return out;
    }
    GVariantIter* calls = nullptr;
    g_variant_get(reply, "(a(tsav))", &calls);
    guint64 stamp = 0;
    const gchar* method = nullptr;
    GVariantIter* args = nullptr;
    while (g_variant_iter_next(calls, "(t&sav)", &stamp, &method, &args)) {
      if (std::string(method) == "Notify") {
        std::vector<GVariant*> values;
        GVariant* v = nullptr;
        while (g_variant_iter_next(args, "v", &v)) values.push_back(v);
        NotifyCall call;
        call.id = static_cast<std::uint32_t>(out.size() + 1);
        if (values.size() >= 6) {
          call.app = g_variant_get_string(values[0], nullptr);
          call.replaces = g_variant_get_uint32(values[1]);
          call.icon = g_variant_get_string(values[2], nullptr);
          call.summary = g_variant_get_string(values[3], nullptr);
          call.body = g_variant_get_string(values[4], nullptr);
          gsize n = 0;
          const gchar** actions = g_variant_get_strv(values[5], &n);
          for (gsize i = 0; i < n; ++i) call.actions.emplace_back(actions[i]);
          g_free(actions);
          if (values.size() >= 7) {
            const gchar* entry = nullptr;
            if (g_variant_lookup(values[6], "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
          }
        }
        for (GVariant* value : values) g_variant_unref(value);
        out.push_back(std::move(call));
      }
      g_variant_iter_free(args);
    }
    g_variant_iter_free(calls);
    g_variant_unref(reply);
    return out;
  }

  // The server tells its clients that the user clicked notification `id`.
  static void click(std::uint32_t id) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&args, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&args, "v", g_variant_new_string("default"));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kBusName, kPath, kMockInterface, "EmitSignal",
        g_variant_new("(sssav)", kBusName, "ActionInvoked", "us", &args), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << "EmitSignal: " << error->message;
      g_clear_error(&error);
      return;
    }
    g_variant_unref(reply);
  }

  // Posts the alarm notice as the watch does, through a FakeShell whose notification goes on to
  // the desktop notifier; a click on it runs the watch's own click. Answers the server's record.
  NotifyCall post(AlarmNotice notice) {
    const std::size_t index = shell.notifications().size();
    post_alarm_notice(NoticeContext{&shell, nullptr, nullptr, {}}, std::move(notice));
    EXPECT_EQ(shell.notifications().size(), index + 1);
    const std::size_t before = notify_calls().size();
    EXPECT_EQ(notifier.notify(shell.notifications().at(index), [this, index] { shell.click_notification(index); }),
              std::nullopt);
    std::vector<NotifyCall> calls;
    EXPECT_TRUE(spin_until([&] { return (calls = notify_calls()).size() > before; }));
    return calls.empty() ? NotifyCall{} : calls.back();
  }

  static inline GDBusConnection* bus_ = nullptr;
  static inline GPid server_ = 0;
  static inline bool ready_ = false;

  FakeShell shell;
  DesktopNotifier notifier;
};

NewAlarm alarm(std::string name, std::string reason = "Threshold crossed") {
  return NewAlarm{"prod <ops>", "eu-west-1", std::move(name), std::move(reason), std::nullopt};
}

TEST_F(NotificationServer, SendsTheNoticesTextsWithTheAccountsNamesEscaped) {
  struct Case {
    const char* what;
    AlarmNotice notice;
    std::string summary;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"four new alarms make one notice",
       new_alarm_notices({alarm("cpu<b>hot</b> & \"web\""), alarm("n2"), alarm("n3"), alarm("n4")}).at(0),
       "4 alarms tripped", "cpu&lt;b&gt;hot&lt;/b&gt; &amp; &quot;web&quot; and 3 more · prod &lt;ops&gt; · eu-west-1"},
      {"one new alarm with its reason",
       new_alarm_notices({alarm("disk-full", "Threshold <crossed> at 95% & rising")}).at(0), "ALARM · disk-full",
       "prod &lt;ops&gt; · eu-west-1\nThreshold &lt;crossed&gt; at 95% &amp; rising"},
      {"the test notice", test_alarm_notice(), "Calderix alarm notifications are on",
       "You will see one of these when a watched alarm trips."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NotifyCall call = post(c.notice);
    EXPECT_EQ(call.app, "Calderix");
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, c.summary);
    EXPECT_EQ(call.body, c.body);
    EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_EQ(call.icon, "dev.calderix.Calderix");  // the desktop entry's hicolor icon
    EXPECT_EQ(call.desktop_entry, "dev.calderix.Calderix");
  }
}

TEST_F(NotificationServer, AClickOpensTheFirstAlarmOfTheNotice) {
  const NotifyCall call = post(new_alarm_notices({alarm("a&b"), alarm("n2"), alarm("n3"), alarm("n4")}).at(0));
  ASSERT_EQ(call.summary, "4 alarms tripped");
  // Another notice after it: the click must reach the one clicked, not the newest.
  post(test_alarm_notice());
  EXPECT_TRUE(shell.events_named("alarm-open").empty());

  click(call.id);
  ASSERT_TRUE(spin_until([&] { return !shell.events_named("alarm-open").empty(); }));
  const auto opened = shell.events_named("alarm-open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].payload.dump(), R"({"profile":"prod <ops>","region":"eu-west-1","name":"a&b"})");
  const auto ops = shell.window_ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].first, "main");
  EXPECT_EQ(ops[0].second, WindowOp::Show);
  EXPECT_EQ(ops[1].second, WindowOp::Unminimize);
  EXPECT_EQ(ops[2].second, WindowOp::Focus);
}

}  // namespace
