#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// The message of every skip in a result, on one line.
std::string skip_messages(const ::testing::TestResult& result) {
  std::string text;
  for (int i = 0; i < result.total_part_count(); ++i) {
    const auto& part = result.GetTestPartResult(i);
    if (part.type() != ::testing::TestPartResult::kSkip) continue;
    if (!text.empty()) text += "; ";
    text += part.message();
  }
  for (char& c : text) {
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  }
  return text;
}

// Appends "Suite.Test<TAB>reason" to the file CALDERIX_SKIP_LOG names for every skipped test, so
// that tools/test.sh can say at the end what did not run and why.
class SkipLog : public ::testing::EmptyTestEventListener {
 public:
  explicit SkipLog(std::string path) : path_(std::move(path)) {}

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Skipped()) return;
    std::string reason = skip_messages(*info.result());
    // A skip in SetUpTestSuite is the suite's, not the test's.
    if (reason.empty()) {
      if (const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite()) {
        reason = skip_messages(suite->ad_hoc_test_result());
      }
    }
    if (reason.empty()) reason = "no reason given";
    const std::string line = std::string(info.test_suite_name()) + "." + info.name() + "\t" + reason + "\n";
    // One write of one line to a file opened for appending: lines of tests running side by side
    // do not mix.
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  // Writes to a closed peer must come back as errors, not end the test run.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* log = std::getenv("CALDERIX_SKIP_LOG"); log && *log) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(log));
  }
  return RUN_ALL_TESTS();
}
