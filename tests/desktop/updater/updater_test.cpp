/*
 * Checks the updater's rules that need no server: the order of versions, the refusal of malformed
 * signatures, and the refusals of plugin calls. The version and signature checks are plain
 * functions that report bad input in their result. Plugin calls go through run_updater_plugin with
 * an Updater and report by throwing UpdateError, whose text is compared where the sentence
 * matters.
 */
#include <gtest/gtest.h>

#include "desktop/updater/updater.hpp"

namespace calderix::desktop {
namespace {

TEST(Versions, SemanticOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, though text order would
  // reverse them. A pre-release comes before its release, and build data after a plus sign does
  // not count.
  for (auto c : {Case{"1.0.7", "1.0.6", 1}, Case{"1.0.6", "1.0.6", 0}, Case{"1.0.10", "1.0.9", 1},
                 Case{"1.0.6", "1.0.6-beta.202610191706", 1}, Case{"1.0.7-beta.1", "1.0.6", 1},
                 Case{"1.0.6-beta.202610191706", "1.0.6-beta.202610071630", 1},
                 Case{"1.0.6-alpha", "1.0.6-beta", -1}, Case{"1.0.6-beta.2", "1.0.6-beta.11", -1},
                 Case{"1.0.6-beta", "1.0.6-beta.1", -1}, Case{"1.0.6-1", "1.0.6-a", -1},
                 Case{"v2.0.0", "1.9.9", 1}, Case{"1.0.6+build.5", "1.0.6", 0}}) {
    auto order = compare_versions(c.a, c.b);
    ASSERT_TRUE(order) << c.a << " " << c.b;
    EXPECT_EQ(*order, c.order) << c.a << " vs " << c.b;
  }
  // Text that is not a full version gives no order at all, so a caller must test the result before
  // using it.
  for (auto bad : {"1.0", "1.0.x", "01.0.0", "1.0.0-", "1.0.0-a..b", ""})
    EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

TEST(Minisign, MalformedInputNeverVerifies) {
  for (auto [sig, key] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"not base64!", "dW50cnVzdGVk"}, {"dW50cnVzdGVk", "dW50cnVzdGVk"}})
    EXPECT_FALSE(verify_minisign("data", sig, key));
}

}  // namespace
}  // namespace calderix::desktop

#include "desktop/updater/updater_plugin.hpp"

namespace calderix::desktop {
namespace {

TEST(UpdaterPlugin, RefusesUnknownCallsAndMissingIds) {
  UpdaterSettings s;
  s.public_key = "";  // no key: a check is refused before any network use, even on the server channel
  Updater updater(s);
  EXPECT_THROW(run_updater_plugin(updater, "frobnicate", Json::object(), {}), UpdateError);
  EXPECT_THROW(run_updater_plugin(updater, "download_and_install", Json::object(), {}), UpdateError);
  EXPECT_THROW(run_updater_plugin(updater, "install", Json{{"updateRid", 1}}, {}), UpdateError);
  try {
    // No check has run on this updater, so rid 5 names nothing and the call stops before any
    // download.
    run_updater_plugin(updater, "download_and_install", Json{{"rid", 5}, {"onEvent", "__CHANNEL__:3"}}, {});
    FAIL();
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "No update to install.");
  }
  try {
    run_updater_plugin(updater, "check", Json::object(), {});
    FAIL();
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "This build has no update channel.");
  }
}

}  // namespace
}  // namespace calderix::desktop
