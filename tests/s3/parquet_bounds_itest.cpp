// Parquet previews of objects that never end: a loopback S3 that answers GetObject with a body
// of zeros without end. The download stops at the page's limit, or when the viewer is closed
// or its page goes, and leaves nothing in the runtime folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "shell/page_work.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_home.hpp"

namespace parquet_bounds_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Waits for a condition with a generous bound; false when it never held.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::size_t files_under(const std::filesystem::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

class ParquetBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    std::ofstream(aws / "config") << "[profile p]\nregion = us-east-1\n";
    std::ofstream(aws / "credentials") << "[p]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = secret\n";
    clear_aws_environment();
    ::setenv("AWS_ENDPOINT_URL_S3", server.url().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(60));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_S3");
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  Json open_args(std::uint64_t limit) {
    return {{"profile", "p"}, {"bucket", "b"}, {"key", "endless.parquet"}, {"requestId", "r1"}, {"limitBytes", limit}};
  }
  // Starts an open that only a cancel can end (the limit is far beyond what the test lets through).
  std::future<ReplyProbe::Answer> open_in_background() {
    return std::async(std::launch::async, [this] { return commands->call("open_parquet_preview", open_args(1ull << 50)); });
  }

  TempHome home;
  TempDir runtime{"calderix-runtime."};
  RecordingHttpServer server{RecordingHttpServer::Mode::endless};
  std::optional<CommandHarness> commands;
};

}  // namespace

TEST_F(ParquetBounds, ANeverEndingBodyStopsAtTheLimit) {
  constexpr std::uint64_t kLimit = 4 << 20;
  const std::string said = commands->refused("open_parquet_preview", open_args(kLimit));
  EXPECT_EQ(said, "This file is more than 4 MB, the size limit for Parquet previews. Download it instead, or raise "
                  "the limit in Settings.");
  EXPECT_TRUE(eventually([&] { return !server.connected(); })) << "the download goes on";
  EXPECT_EQ(files_under(runtime.path()), 0u);
  EXPECT_GE(server.bytes_sent(), kLimit);
}

TEST_F(ParquetBounds, ClosingTheViewerOrLeavingThePageEndsTheDownload) {
  const std::function<void()> ways[] = {
      [&] { EXPECT_EQ(commands->call_now("cancel_parquet_preview", {{"requestId", "r1"}}).value, Json(true)); },
      [&] { commands->shell().page_work().page_gone(kMainWindow); },
  };
  for (const auto& leave : ways) {
    const std::uint64_t before = server.bytes_sent();
    auto answer = open_in_background();
    ASSERT_TRUE(eventually([&] { return server.bytes_sent() > before + (8 << 20); })) << "the download never began";
    leave();
    const auto got = answer.get();
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.value, Json("The Parquet preview was cancelled."));
    EXPECT_TRUE(eventually([&] { return !server.connected(); })) << "the download goes on after the viewer left";
    EXPECT_EQ(files_under(runtime.path()), 0u);
  }
  EXPECT_EQ(commands->call_now("cancel_parquet_preview", {{"requestId", "r1"}}).value, Json(false));
}

}  // namespace parquet_bounds_itest
