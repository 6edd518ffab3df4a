#include "desktop/desktop_commands.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/backend.hpp"
#include "desktop/problem_report.hpp"
#include "shell/headless/headless_shell.hpp"
#include "support/command_harness.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
namespace {

using testing::CommandHarness;
using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

struct AppCommands : ::testing::Test {
  TempHome home;
  CommandHarness commands{{.runtime = {1, 1}, .open_activity_log = false}};
  FakeShell& shell = commands.shell();
  Backend& backend = commands.backend();

  ReplyProbe::Answer call(std::string name, Json args = Json::object()) { return commands.call(std::move(name), std::move(args)); }
};

TEST_F(AppCommands, DataFolderPathAndRevealAnswerTheSameFolder) {
  auto path = call("data_folder_path");
  auto reveal = call("reveal_data_folder");
  EXPECT_TRUE(path.ok);
  EXPECT_EQ(path.value, home.data().string());
  EXPECT_EQ(reveal.value, path.value);
  EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{home.data().string()});
}

TEST_F(AppCommands, RevealAnswersItsSentenceWhenTheShellCannotOpen) {
  shell.fail_open_url("xdg-open ended at once with a failure");
  auto reveal = call("reveal_data_folder");
  EXPECT_FALSE(reveal.ok);
  EXPECT_EQ(reveal.value, "Could not open the data folder (xdg-open ended at once with a failure). It is " +
                              home.data().string() + ".");
  EXPECT_NE(home.log_text().find("WARN  [desktop] Could not show the data folder " + home.data().string() +
                                 " in a file manager: xdg-open ended at once with a failure"),
            std::string::npos)
      << home.log_text();
}

// The real opener path of a host: xdg-open found through PATH, or not at all.
TEST(RevealDataFolder, OpensWithXdgOpenOrSaysItCouldNot) {
  TempHome home;
  boost::asio::io_context loop;
  HeadlessShell shell(loop);
  auto backend = make_backend(shell, {.runtime = {1, 1}, .open_activity_log = false});
  auto call = [&] {
    ReplyProbe probe;
    CommandCall c{.name = "reveal_data_folder", .args = Json::object(), .reply = probe.handle()};
    EXPECT_TRUE(backend->dispatcher().dispatch(std::move(c)));
    return probe.wait().value_or(ReplyProbe::Answer{false, "no answer"});
  };
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto empty_dir = home.root() / "no-tools";
  std::filesystem::create_directories(empty_dir);

  ::setenv("PATH", empty_dir.c_str(), 1);
  const auto missing = call();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Could not open the data folder (No such file or directory). It is " + home.data().string() + ".");

  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const auto log = home.root() / "xdg-open.log";
  ::setenv("FAKE_XDG_OPEN_LOG", log.c_str(), 1);
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  const auto opened = call();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.value, home.data().string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(log) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(log);
  std::string count, arg;
  std::getline(in, count);
  arg.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, home.data().string());

  // A desktop with no file manager: xdg-open says so and ends with status 3 at once.
  ::setenv("FAKE_XDG_OPEN_FAIL", "1", 1);
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  const auto refused = call();
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("FAKE_XDG_OPEN_FAIL");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            "Could not open the data folder (xdg-open ended at once with a failure). It is " + home.data().string() + ".");
  EXPECT_NE(home.log_text().find("WARN  [desktop] Could not show the data folder"), std::string::npos) << home.log_text();
}

TEST_F(AppCommands, WithoutHomeTheDataFolderCommandsFailClearly) {
  ::unsetenv("HOME");
  auto path = call("data_folder_path");
  EXPECT_FALSE(path.ok);
  EXPECT_EQ(path.value, NoDataFolderError().what());
  EXPECT_FALSE(call("reveal_data_folder").ok);
  EXPECT_TRUE(shell.opened_urls().empty());
}

TEST_F(AppCommands, LogClientEvent) {
  struct Case {
    Json args;
    bool ok;
    std::string answer_or_line;
  } cases[] = {
      {{{"level", "warn"}, {"message", "console warning"}}, true, "WARN  [ui] console warning\n"},
      {{{"level", "error"}, {"message", "Uncaught TypeError"}}, true, "ERROR [ui] Uncaught TypeError\n"},
      {{{"level", "Error"}, {"message", "x"}}, false, "Only warn and error are logged."},
      {{{"level", "info"}, {"message", "x"}}, false, "Only warn and error are logged."},
      {{{"level", "warn"}}, false, "command log_client_event missing required key message"},
  };
  for (const auto& c : cases) {
    const std::string before = home.log_text();
    auto answer = call("log_client_event", c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.args.dump();
    const std::string added = home.log_text().substr(before.size());
    if (c.ok) {
      EXPECT_TRUE(answer.value.is_null());
      EXPECT_TRUE(added.ends_with(c.answer_or_line)) << added;
    } else {
      EXPECT_EQ(answer.value, c.answer_or_line);
      EXPECT_EQ(added, "");
    }
  }
}

// The page forwards logged objects as compact JSON; whatever shape a secret takes there, the
// problem report quotes the log without it.
TEST_F(AppCommands, ProblemReportAfterClientEventsHoldsNoSecret) {
  struct Case {
    std::string message, secret;
  } cases[] = {
      {R"(Sign-in failed {"user":"app","password":"hunter2pass"})", "hunter2pass"},
      {R"(STS answer {"Credentials":{"AccessKeyId":"ASIAQWERTYUIOPASDFGH","SecretAccessKey":"wJalrXUtnFEMIK7MDENGbPxRfiCYzEXAMPLEKEY","SessionToken":"IQoJb3JpZ2luX2VjEXAMPLE"}})",
       "wJalrXUtnFEMIK7MDENGbPxRfiCYzEXAMPLEKEY"},
      {R"(STS answer {"Credentials":{"AccessKeyId":"ASIAQWERTYUIOPASDFGH"}})", "QWERTYUIOPASDFGH"},
      {R"(credential_process {"Version":1,"AccessKeyId":"AKIAZXCVBNMLKJHGFDSA","SecretAccessKey":"cpSecretValue99"})",
       "cpSecretValue99"},
      {R"({"error":{"config":{"headers":{"Authorization":"Bearer eyJhbGciOiJIUzI1NiJ9.tokenbody"}}}})", "eyJhbGciOiJIUzI1NiJ9"},
      {"row\tpassword\ttabbedSecret1\tok", "tabbedSecret1"},
      {"row,api_key,commaSecret22,ok", "commaSecret22"},
      {R"(Connect failed {"url":"redis://default:urlSecret333@cache:6379"})", "urlSecret333"},
      {"Key {\"pem\":\"-----BEGIN RSA PRIVATE KEY-----\\nMIIEpemBodyLineOne\\n-----END RSA PRIVATE KEY-----\"}",
       "MIIEpemBodyLineOne"},
      {"Key\n-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEpemLineTwo\n-----END EC PRIVATE KEY-----", "MHcCAQEEpemLineTwo"},
      {R"(Key id {"id":"AKIAPOIUYTREWQLKJHGF"})", "POIUYTREWQLKJHGF"},
  };
  ProblemReportSettings settings = default_problem_report_settings();
  const auto body = [&] {
    const std::string address = problem_report_address(settings);
    std::string out, encoded = address.substr(address.find("&body=") + 6);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += encoded[i];
      }
    }
    return out;
  };
  for (const auto& c : cases) {
    auto answer = call("log_client_event", {{"level", "error"}, {"message", c.message}});
    ASSERT_TRUE(answer.ok) << c.message;
    const std::string report = body();
    EXPECT_EQ(report.find(c.secret), std::string::npos) << report;
    EXPECT_NE(report.find(kReportLogHeading), std::string::npos) << report;
  }
  EXPECT_EQ(body().find("hunter2pass"), std::string::npos);

  // A log written before these rules held a secret the writer missed: the report's own pass
  // removes it, and the heading says what the lines were checked for.
  std::ofstream(settings.log_file, std::ios::app) << "2026-01-01T00:00:00.000Z WARN  [ui] {\"user\":\"app\",\"password\":\"oldSecret4\"}\n";
  const std::string report = body();
  EXPECT_EQ(report.find("oldSecret4"), std::string::npos) << report;
  EXPECT_NE(report.find("\"password\":\"[redacted]\""), std::string::npos) << report;
  EXPECT_NE(report.find(kReportLogHeading), std::string::npos);
}

}  // namespace
}  // namespace calderix::desktop
