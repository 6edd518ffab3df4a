// Against a loopback HTTPS update server with a throw-away key (tests/fakes/update_server.py).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <boost/asio/thread_pool.hpp>
#include <fstream>
#include <mutex>

#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"
#include "desktop/updater/updater.hpp"
#include "desktop/updater/updater_bridge.hpp"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the server
// inherits the test's environment.
extern char** environ;

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

using testing::read_file;

// One server process, with its key and certificate, serves the whole suite, while each test gets
// its own install folder. Tests can therefore replace the program without seeing each other's
// result.
class UpdateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* src = std::getenv("CALDERIX_SOURCE_DIR");
    // Returning here leaves port at 0, which SetUp turns into a skip of each test instead of a
    // failure.
    if (!src || ::access("/usr/bin/python3", X_OK) != 0) return;
    temp = new testing::TempDir("calderix-update-");
    dir = temp->path();
    // The new program: records how it was started.
    artifact = "#!/bin/sh\nprintf 'new program %s\\n' \"$*\" > \"$2\"\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts. Its size is later compared with the announced contentLength.
    std::ofstream(dir / "artifact", std::ios::binary) << artifact;

    // The server reads its stdin from the first pipe and writes its stdout to the second. The test
    // keeps the write end of the first and the read end of the second.
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(::pipe(in_pipe), 0);
    ASSERT_EQ(::pipe(out_pipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    // The child must drop the test's ends. If it kept the write end of its own stdin, it would
    // never see end of input there.
    posix_spawn_file_actions_addclose(&fa, in_pipe[1]);
    posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
    std::string script = std::string(src) + "/tests/fakes/update_server.py";
    std::string work = (dir / "server").string(), art = (dir / "artifact").string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), work.c_str(), art.c_str(), "2.0.0", nullptr};
    // posix_spawn returns the error number itself, so 0 is the only success value.
    ASSERT_EQ(posix_spawn(&server_pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Kept open for the whole suite and closed in TearDownTestSuite, so the server sees end of
    // input only when the suite ends.
    server_stdin = in_pipe[1];
    // Reads byte by byte up to the first newline, so it stops without waiting for the server to
    // close its output. The test has closed its own copy of the write end, so a server that dies
    // early ends the loop instead of blocking it.
    std::string line;
    char c;
    while (::read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out_pipe[0]);
    ASSERT_FALSE(line.empty()) << "the update server did not start";
    // The server announces itself in one JSON line with its port, public key and certificate file.
    // Setting port is what allows the tests to run.
    auto info = Json::parse(line);
    port = info["port"].get<int>();
    pubkey = info["pubkey"].get<std::string>();
    ca = info["ca"].get<std::string>();
  }
  static void TearDownTestSuite() {
    // The guard matters because server_pid starts at -1, and kill with -1 signals every process
    // the user may signal. waitpid then reaps the child so that no zombie stays behind.
    if (server_pid > 0) {
      ::close(server_stdin);
      ::kill(server_pid, SIGTERM);
      ::waitpid(server_pid, nullptr, 0);
    }
    // After a skipped setup temp is still null, and deleting a null pointer does nothing.
    delete temp;
    temp = nullptr;
  }

  void SetUp() override {
    if (port == 0) GTEST_SKIP() << "python3 or the source folder is missing";
    // The counter gives prefix-1, prefix-2 and so on, so a program replaced by one test is not the
    // starting point of the next.
    prefix = dir / fmt::format("prefix-{}", ++counter);
    fs::create_directories(prefix / "bin");
    std::ofstream(prefix / "bin" / "calderix", std::ios::binary) << "old program";
    // A new file has no execute bits, so they are set here; the install test expects the same 0755
    // on the program that replaces this one.
    fs::permissions(prefix / "bin" / "calderix", fs::perms(0755));
  }

  // The channel is a folder in the server's URL, so "beta" asks for /beta/latest.json and each
  // test picks the server's answer by name. Tests that need another key, endpoint or certificate
  // change the returned copy.
  UpdaterSettings settings(const std::string& channel) const {
    UpdaterSettings s;
    s.endpoint = fmt::format("https://127.0.0.1:{}/{}/latest.json", port, channel);
    s.public_key = pubkey;
    s.current_version = "1.0.6-beta.202610191706";
    s.platform = "linux-x86_64";
    s.executable = prefix / "bin" / "calderix";
    s.ca_file = ca;
    s.timeout_seconds = 10;
    return s;
  }
  // A count of 1 means that only calderix is there; a temporary file left by an install would make
  // it 2.
  std::size_t files_in_bin() const {
    return std::distance(fs::directory_iterator(prefix / "bin"), fs::directory_iterator{});
  }

  // googletest builds a new fixture object for each test, so what the server setup produces has to
  // be static. Only prefix belongs to a single test.
  static inline testing::TempDir* temp = nullptr;
  static inline fs::path dir;
  static inline std::string artifact, pubkey, ca;
  static inline int port = 0, server_stdin = -1, counter = 0;
  static inline pid_t server_pid = -1;
  fs::path prefix;
};

TEST_F(UpdateServer, GoodSignatureInstallsAndRelaunches) {
  Updater updater(settings("beta"));
  Json update = updater.check();
  ASSERT_TRUE(update.is_object()) << update.dump();
  EXPECT_EQ(update["version"], "2.0.0");
  EXPECT_EQ(update["currentVersion"], "1.0.6-beta.202610191706");
  EXPECT_EQ(update["date"], "2026-10-07T16:30:00Z");
  EXPECT_EQ(update["body"], "  Faster tunnels.\n");
  EXPECT_EQ(update["rawJson"]["version"], "2.0.0");

  std::vector<Json> events;
  // The rid from check() is the handle for the install, so the check has to come first on the same
  // Updater.
  updater.download_and_install(update["rid"].get<std::uint64_t>(), [&](const Json& e) { events.push_back(e); });
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], artifact.size());
  std::size_t received = 0;
  // Leaves out the first event, Started, and the last, Finished. All between must be Progress, and
  // their chunk lengths must add up to the whole file however it was split.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, artifact.size());
  EXPECT_EQ(events.back()["event"], "Finished");

  EXPECT_TRUE(updater.installed());
  EXPECT_EQ(read_file(prefix / "bin" / "calderix"), artifact);
  EXPECT_EQ(fs::status(prefix / "bin" / "calderix").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(files_in_bin(), 1u);  // no temporary file left behind

  // The restart starts the installed file in place of this process.
  auto marker = prefix / "relaunched";
  // The first string is the program's own name. The script therefore gets --relaunched as $1 and
  // the marker path as $2, which is the file it writes its arguments to.
  std::vector<std::string> args = {"calderix", "--relaunched", marker.string()};
  auto path = updater.relaunch_path();
  // Replacing the process would end the test run, so a child does it and the test waits for the
  // result.
  pid_t child = ::fork();
  if (child == 0) {
    // This returns only if the program could not be started. The child then leaves with 127, which
    // the status check below reports, and _exit keeps it from running the test program's exit
    // handlers.
    exec_program(path, args);
    ::_exit(127);
  }
  int status = 0;
  // Waiting for the child first makes sure the marker is written before it is read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(marker), "new program --relaunched " + marker.string() + "\n");
}

TEST_F(UpdateServer, BadSignatureIsRefusedAndNothingReplaced) {
  Updater updater(settings("bad"));
  Json update = updater.check();
  ASSERT_TRUE(update.is_object());
  bool finished = false;
  try {
    updater.download_and_install(update["rid"].get<std::uint64_t>(),
                                 [&](const Json& e) { finished = finished || e["event"] == "Finished"; });
    FAIL() << "a bad signature was installed";
  } catch (const UpdateError& e) {
    EXPECT_EQ(std::string(e.what()), "The update failed its signature check and was not installed.");
  }
  // Finished marks the end of the transfer, not of the install: it arrives although the signature
  // check then refuses the file.
  EXPECT_TRUE(finished);
  EXPECT_FALSE(updater.installed());
  EXPECT_EQ(read_file(prefix / "bin" / "calderix"), "old program");
  EXPECT_EQ(files_in_bin(), 1u);

  // The separate download and install calls refuse it as well.
  EXPECT_THROW(updater.download(update["rid"].get<std::uint64_t>(), {}), UpdateError);
  EXPECT_EQ(read_file(prefix / "bin" / "calderix"), "old program");
}

TEST_F(UpdateServer, WrongKeyIsRefused) {
  auto s = settings("beta");
  // A key file of the same shape whose key differs in one byte.
  std::string other = pubkey;
  // Whatever stands at index 100, the result differs: an A becomes B and anything else becomes A.
  // The key must be longer than 100 characters for this.
  other[100] = other[100] == 'A' ? 'B' : 'A';
  s.public_key = other;
  Updater updater(s);
  Json update = updater.check();
  ASSERT_TRUE(update.is_object());
  EXPECT_THROW(updater.download_and_install(update["rid"].get<std::uint64_t>(), {}), UpdateError);
  EXPECT_EQ(read_file(prefix / "bin" / "calderix"), "old program");
}

// check() has three outcomes: an object for a newer release, JSON null when there is none, and
// UpdateError when the answer cannot be had or read.
TEST_F(UpdateServer, CheckOutcomes) {
  EXPECT_EQ(Updater(settings("old")).check(), Json(nullptr));
  // A broken release file and an absent one end in the same sentence.
  for (auto channel : {"garbage", "missing"}) {
    try {
      Updater(settings(channel)).check();
      FAIL() << channel;
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find("valid release JSON"), std::string::npos) << e.what();
    }
  }
  // The port and path stay the same and only the scheme changes, so the refusal is about plain
  // HTTP.
  auto plain = settings("beta");
  plain.endpoint = fmt::format("http://127.0.0.1:{}/beta/latest.json", port);
  EXPECT_THROW(Updater(plain).check(), UpdateError);
  auto untrusted = settings("beta");
  untrusted.ca_file = "/etc/ssl/certs/ca-certificates.crt";  // the test certificate is not in there
  try {
    Updater(untrusted).check();
    FAIL();
  } catch (const UpdateError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Could not connect to the update server")) << e.what();
  }
}

// The check succeeds because it does not touch the install folder; the missing folder shows only
// when the program is to be replaced.
TEST_F(UpdateServer, FolderThatCannotBeWrittenNamesThePackageManager) {
  auto s = settings("beta");
  s.executable = dir / "no-such-folder" / "calderix";
  Updater updater(s);
  Json update = updater.check();
  try {
    updater.download_and_install(update["rid"].get<std::uint64_t>(), {});
    FAIL();
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("package manager"), std::string::npos);
  }
  EXPECT_THROW(updater.download_and_install(999, {}), UpdateError);  // unknown update
}

TEST_F(UpdateServer, ThePagesCallsCheckAndInstallThroughTheBridgeWithProgressOnTheirChannel) {
  testing::FakeShell shell;
  std::mutex mu;
  std::vector<Json> delivered;
  PageBridge bridge(
      shell, [](std::function<void()> f) { f(); },
      [&](Json items) {
        std::lock_guard lock(mu);
        for (auto& i : items) delivered.push_back(std::move(i));
      });
  Updater updater(settings("beta"));
  boost::asio::thread_pool pool(2);
  add_updater_plugins(bridge, updater, pool);
  auto call = [&](const char* cmd, Json args) {
    testing::ReplyProbe probe;
    bridge.handle(CallSource{"main", true}, cmd, std::move(args), probe.handle());
    auto answer = probe.wait(std::chrono::seconds(30));
    EXPECT_TRUE(answer) << cmd;
    return answer.value_or(testing::ReplyProbe::Answer{false, Json("no answer")});
  };

  auto found = call("plugin:updater|check", Json::object());
  ASSERT_TRUE(found.ok) << found.value.dump();
  EXPECT_EQ(found.value["version"], "2.0.0");
  // The rid from the check's reply goes back unchanged, which ties the two calls to one update.
  auto installed = call("plugin:updater|download_and_install",
                        Json{{"rid", found.value["rid"]}, {"onEvent", "__CHANNEL__:9"}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(installed.value, Json(nullptr));
  EXPECT_TRUE(updater.installed());
  EXPECT_EQ(read_file(prefix / "bin" / "calderix"), artifact);
  // Joined before the messages are counted, so the end of the stream has been delivered by then.
  pool.join();

  // Started, progress, Finished, then the end of the stream, numbered in order on callback 9.
  std::lock_guard lock(mu);
  // Started, at least one progress message, Finished and the end make four. The end comes last, so
  // Finished is looked up at size() - 2.
  ASSERT_GE(delivered.size(), 4u);
  for (std::size_t i = 0; i < delivered.size(); ++i) {
    EXPECT_EQ(delivered[i]["callback"], 9);
    EXPECT_EQ(delivered[i]["payload"]["index"], i);
  }
  EXPECT_EQ(delivered.front()["payload"]["message"]["event"], "Started");
  EXPECT_EQ(delivered[delivered.size() - 2]["payload"]["message"]["event"], "Finished");
  EXPECT_EQ(delivered.back()["payload"]["end"], true);
}

}  // namespace
}  // namespace calderix::desktop
