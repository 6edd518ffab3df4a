/*
 * Checks the problem report from the mail address it builds to the program that opens it. The
 * report is composed from the settings, the system's release file and the end of the log, then
 * percent-encoded into a mailto address whose size is capped so that it fits in one program
 * argument. The tests decode the body again to see which log lines were kept, dropped or cleaned.
 * The last stage hands the address to an opener found through PATH, where a fake one records its
 * argument or fails on request. Tests that change PATH put it back before their final checks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "desktop/problem_report.hpp"
#include "support/secret_shapes.hpp"
#include "support/temp_home.hpp"
#include <sys/stat.h>

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

// Decodes byte by byte, so a character of several bytes comes back whole once its escapes are
// joined. An escape cut off at the end is copied as it stands, and a plus sign stays a plus, so
// spaces have to arrive as %20.
std::string url_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

class ProblemReport : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.version = "1.0.6";
    settings.support_address = "support@example.com";
    settings.log_file = dir / "calderix.log";
    settings.os_release = dir / "os-release";
    // The report is expected to join NAME and VERSION_ID into "Debian GNU/Linux 12"; the longer
    // PRETTY_NAME with "(bookworm)" is there to show that it isn't used.
    std::ofstream(settings.os_release) << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                          "VERSION_ID=\"12\"\nID=debian\n";
  }

  void write_log(int lines, std::size_t width = 10) {
    std::ofstream out(settings.log_file);
    // Lines end in a carriage return and a newline, while the expected bodies have the newline
    // alone, so the report has to drop the carriage return.
    for (int i = 1; i <= lines; ++i) out << "line " << i << " " << std::string(width, 'x') << "\r\n";
  }
  std::string body() {
    // The address is built afresh on every call, so the result follows whatever the log holds at
    // that moment.
    auto address = problem_report_address(settings);
    auto at = address.find("&body=");
    return url_decode(address.substr(at + 6));
  }

  testing::TempDir temp{"calderix-report-"};
  const fs::path& dir = temp.path();
  ProblemReportSettings settings;
};

TEST_F(ProblemReport, AddressAndBody) {
  write_log(3);
  auto address = problem_report_address(settings);
  EXPECT_TRUE(address.starts_with(
      "mailto:support@example.com?subject=Calderix%201.0.6%20problem%20report&body=What%20happened"))
      << address;
  EXPECT_EQ(body(),
            "What happened, and what were you doing just before?\n\n\n\n---\n"
            "Calderix 1.0.6 · Debian GNU/Linux 12\n"
            + std::string(kReportLogHeading) + "\n\n"
            "line 1 xxxxxxxxxx\nline 2 xxxxxxxxxx\nline 3 xxxxxxxxxx\n");
}

TEST_F(ProblemReport, TailKeepsLastFiftyLines) {
  write_log(120);
  auto b = body();
  // Fifty lines out of 120 are 71 to 120, so 70 is the last one to be dropped. The blank line
  // required before 71 shows that it comes first under the heading.
  EXPECT_EQ(b.find("line 70 "), std::string::npos);
  EXPECT_NE(b.find("\n\nline 71 x"), std::string::npos);
  EXPECT_TRUE(b.ends_with("line 120 xxxxxxxxxx\n"));
}

TEST_F(ProblemReport, MissingOrBinaryLogAndSystemFile) {
  fs::remove(settings.os_release);
  EXPECT_TRUE(body().ends_with("\n\n(none)\n"));
  EXPECT_NE(body().find("Calderix 1.0.6 · Linux unknown\n"), std::string::npos);
  // One line that isn't valid UTF-8 discards the whole log, including the readable "ok" line, and
  // the report then looks the same as with no log.
  std::ofstream(settings.log_file) << "ok\n\xff\xfe\n";
  EXPECT_TRUE(body().ends_with("\n\n(none)\n"));
}

TEST_F(ProblemReport, LongLogIsCappedToOneArgument) {
  write_log(50, 4000);  // about 200 KB of log, far past one argument once encoded
  auto address = problem_report_address(settings);
  EXPECT_LE(address.size(), kMaxArgumentBytes);
  // A line of about 4,010 bytes takes a little more once its spaces and newline are encoded, still
  // under 4,100. If the unused room were larger than that, one more old line would have fitted.
  EXPECT_GT(address.size(), kMaxArgumentBytes - 4100);  // only whole old lines were dropped
  auto b = body();
  EXPECT_TRUE(b.ends_with("line 50 " + std::string(4000, 'x') + "\n"));
  EXPECT_NE(b.find("\n\nline "), std::string::npos);  // the tail starts at a whole line

  // Dropping whole lines can't help with a single line this long, so it has to be cut, and its end
  // is the part that stays.
  std::ofstream(settings.log_file) << std::string(300000, 'y') << "\n";  // one line longer than the cap
  address = problem_report_address(settings);
  EXPECT_LE(address.size(), kMaxArgumentBytes);
  EXPECT_TRUE(body().ends_with("yyy\n"));
}

TEST_F(ProblemReport, FakeXdgOpenReceivesTheCappedAddress) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  auto log = dir / "xdg-open.log";
  ::setenv("FAKE_XDG_OPEN_LOG", log.c_str(), 1);
  // A log this long drives the address up to its cap, so the run also shows that the system
  // accepts an argument of that size.
  write_log(50, 4000);

  EXPECT_NO_THROW(report_problem(settings));
  // report_problem may return before the opener has written its file, so the test polls for up to
  // ten seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(fs::exists(log));
  std::ifstream in(log);
  std::string count, arg;
  // The fake writes the number of its arguments on the first line and the argument after it. A
  // count of 1 shows that the address arrived in one piece.
  std::getline(in, count);
  arg.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, problem_report_address(settings));
  EXPECT_LE(arg.size(), kMaxArgumentBytes);
}

TEST_F(ProblemReport, OpenerThatCannotStart) {
  settings.opener = "calderix-no-such-opener";
  try {
    report_problem(settings);
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Could not open your mail app. Write to support@example.com instead.");
  }
}

// A log written before its lines were cleaned (by an older version, or by hand): the report
// quotes only what is left after its own cleaning, whatever the shape of the secret. Each shape
// goes in a log of its own, so none can be absent only because the tail left it out; the
// ordinary texts all stay.
TEST_F(ProblemReport, SecretsInTheLogNeverReachTheReport) {
  const std::string prefix = "2026-01-01T00:00:00.000Z WARN  [ui] ";
  int row = 0;
  for (const auto& s : testing::secret_shapes()) {
    const std::string after = "after row " + std::to_string(++row);
    std::ofstream(settings.log_file) << prefix << s.text << "\n" << prefix << after << "\n";
    const std::string b = body();
    // Proves that the log was read and quoted. Without it, an empty report would pass the search
    // for secrets below.
    ASSERT_NE(b.find(after), std::string::npos) << s.shape;
    for (const auto& secret : s.secrets) EXPECT_EQ(b.find(secret), std::string::npos) << s.shape << ": " << secret;
  }
  {
    // The inner block closes the stream, so the log is complete on disk before body() reads it.
    std::ofstream out(settings.log_file);
    for (const auto& t : testing::texts_that_stay()) out << prefix << t << "\n";
    out << prefix << "RequestId: 4c3f0a8e-8f1e-4b5a-9c3d-2f6e7a8b9c0d\n";
  }
  const std::string b = body();
  for (const auto& t : testing::texts_that_stay()) EXPECT_NE(b.find(t), std::string::npos) << t;
  EXPECT_NE(b.find(kReportLogHeading), std::string::npos);
  EXPECT_NE(b.find("RequestId: 4c3f0a8e-8f1e-4b5a-9c3d-2f6e7a8b9c0d"), std::string::npos);
}

// An opener that runs but cannot open the address (xdg-open with nothing to hand it to):
// the command fails with a sentence that names the saved report, which holds the body.
TEST_F(ProblemReport, FailingOpenerSavesTheReportAndSaysWhere) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  ::setenv("FAKE_XDG_OPEN_LOG", (dir / "xdg-open.log").c_str(), 1);
  ::setenv("FAKE_XDG_OPEN_FAIL", "1", 1);
  settings.opener_watch = std::chrono::seconds(30);  // the fake fails at once; the watch only bounds the wait
  settings.saved_report = dir / "problem-report.txt";
  write_log(3);
  // Stays empty if nothing is thrown, so the comparison below also catches a missing error.
  // Catching the exception here lets the environment be restored before the checks run.
  std::string sentence;
  try {
    report_problem(settings);
  } catch (const UserError& e) {
    sentence = e.what();
  }
  ::unsetenv("FAKE_XDG_OPEN_FAIL");
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(sentence, "Could not open your mail app. The report is saved in " + settings.saved_report.string() +
                          ": attach it to a mail to support@example.com.");
  const std::string saved = testing::read_file(settings.saved_report);
  EXPECT_TRUE(saved.starts_with("To: support@example.com\nSubject: Calderix 1.0.6 problem report\n\n")) << saved;
  EXPECT_TRUE(saved.ends_with(body())) << saved;
  struct stat st {};
  ASSERT_EQ(::stat(settings.saved_report.c_str(), &st), 0);
  // The mask removes the file type bits; what remains must let the owner read and write, and
  // nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace calderix::desktop
