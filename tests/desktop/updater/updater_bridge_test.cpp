// The updater's page calls reach it through the bridge and are answered from the blocking pool.
#include "desktop/updater/updater_bridge.hpp"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"

namespace calderix::desktop {
namespace {

// Every row shares these settings, so only the key and the channel decide how far a check gets. A
// check that does reach the network fails at the connection, which keeps the test free of any real
// server.
UpdaterSettings unreachable_settings(std::string public_key, UpdateChannel channel = UpdateChannel::Server) {
  UpdaterSettings s;
  s.channel = channel;
  s.endpoint = "https://127.0.0.1:1/latest.json";  // nothing listens on port 1
  s.public_key = std::move(public_key);
  s.current_version = "1.0.0";
  s.platform = "linux-x86_64";
  s.executable = "/nonexistent/calderix";
  s.timeout_seconds = 5;
  return s;
}

// One page call and the rejection it must get. A row that leaves out the channel runs on Server,
// so its refusal has to come from the arguments, the update id or the connection and not from the
// channel.
struct Case {
  const char* name;
  const char* cmd;
  Json args;
  std::string public_key;
  std::string answer;  // the rejection; empty: any sentence other than "not supported"
  UpdateChannel channel = UpdateChannel::Server;
};

TEST(UpdaterBridge, UpdaterCallsAreAnsweredByTheUpdaterNotRefusedAsUnsupported) {
  const Case cases[] = {
      {"no signing key", "plugin:updater|check", Json::object(), "", "This build has no update channel.",
       UpdateChannel::None},
      {"key but no channel", "plugin:updater|check", Json::object(), "a2V5", "This build has no update channel.",
       UpdateChannel::None},
      {"installed package", "plugin:updater|check", Json::object(), "a2V5",
       "Calderix is updated by your package manager.", UpdateChannel::PackageManager},
      {"package installed from a file", "plugin:updater|check", Json::object(), "a2V5",
       "Installed from a package file: install a newer calderix package to update.", UpdateChannel::PackageFile},
      {"endpoint unreachable", "plugin:updater|check", Json::object(), "a2V5", ""},
      {"unknown update", "plugin:updater|download_and_install", Json{{"rid", 7}, {"onEvent", "__CHANNEL__:4"}}, "a2V5",
       "No update to install."},
      {"download without rid", "plugin:updater|download", Json::object(), "a2V5", "missing or invalid rid"},
      {"install without bytes", "plugin:updater|install", Json{{"updateRid", 1}}, "a2V5",
       "missing or invalid bytesRid"},
      {"negative rid", "plugin:updater|download", Json{{"rid", -1}}, "a2V5",
       "invalid args `rid` for command `plugin:updater|download`: invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeShell shell;
    std::mutex mu;
    std::vector<Json> delivered;
    // The first callback runs its function at once on the calling thread. The second collects what
    // is sent to the page, under a lock because the updater's work runs on the pool thread while
    // this thread waits.
    PageBridge bridge(
        shell, [](std::function<void()> f) { f(); },
        [&](Json items) {
          std::lock_guard lock(mu);
          for (auto& i : items) delivered.push_back(std::move(i));
        });
    Updater updater(unreachable_settings(c.public_key, c.channel));
    // Declared after the bridge and the updater, so it is destroyed before them and no worker can
    // outlive the objects it uses.
    boost::asio::thread_pool pool(1);
    add_updater_plugins(bridge, updater, pool);

    testing::ReplyProbe probe;
    bridge.handle(CallSource{"main", true}, c.cmd, c.args, probe.handle());
    auto answer = probe.wait(std::chrono::seconds(20));
    // Joining lets the posted work finish, so a second reply or a late channel message would
    // already be counted in the checks below.
    pool.join();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    ASSERT_TRUE(answer->value.is_string());
    const auto text = answer->value.get<std::string>();
    // For the unreachable endpoint this and the next check are the only ones on the wording, as
    // its row leaves the sentence open.
    EXPECT_EQ(text.find("not supported"), std::string::npos) << text;
    EXPECT_FALSE(text.empty());
    if (!c.answer.empty()) {
      EXPECT_EQ(text, c.answer);
    }
    EXPECT_EQ(probe.count(), 1);
    if (c.args.contains("onEvent")) {
      // The page's progress channel is closed even when the call fails.
      std::lock_guard lock(mu);
      // Nothing was sent before the failure, so the closing message is the only one and has index
      // 0. Its callback, 4, is the number after the colon in "__CHANNEL__:4".
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0]["callback"], 4);
      EXPECT_EQ(delivered[0]["payload"], (Json{{"index", 0}, {"end", true}}));
    }
  }
}

// Both replies are read with now() straight after handle(), without waiting for the pool, so they
// must be given before handle() returns.
TEST(UpdaterBridge, TheAllowListStillDecidesAndResourcesCloseAnswers) {
  testing::FakeShell shell;
  PageBridge bridge(shell, [](std::function<void()> f) { f(); }, [](Json) {});
  Updater updater(unreachable_settings("", UpdateChannel::None));
  boost::asio::thread_pool pool(1);
  add_updater_plugins(bridge, updater, pool);

  testing::ReplyProbe refused;
  // The rows above send this same command with true and reach the updater; with false it is
  // refused.
  bridge.handle(CallSource{"main", false}, "plugin:updater|check", Json::object(), refused.handle());
  ASSERT_TRUE(refused.now());
  EXPECT_FALSE(refused.now()->ok);

  testing::ReplyProbe closed;
  // No check handed out rid 3, and closing it still succeeds.
  bridge.handle(CallSource{"main", true}, "plugin:resources|close", Json{{"rid", 3}}, closed.handle());
  ASSERT_TRUE(closed.now());
  EXPECT_TRUE(closed.now()->ok);
  pool.join();
}

}  // namespace
}  // namespace calderix::desktop
