#include "core/files/app_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "support/temp_home.hpp"

namespace calderix {
namespace {

using namespace std::chrono;
using testing::TempHome;

TEST(AppLog, EntryFormat) {
  const auto at = sys_days{year{2026} / 1 / 2} + hours{3} + minutes{4} + seconds{5} + milliseconds{7};
  EXPECT_EQ(format_app_log_entry(at, AppLogLevel::Warn, "tunnels", "Stopped"),
            "2026-01-02T03:04:05.007Z WARN  [tunnels] Stopped\n");
  EXPECT_EQ(format_app_log_entry(at, AppLogLevel::Error, "", "x"), "2026-01-02T03:04:05.007Z ERROR [] x\n");
  EXPECT_EQ(format_app_log_entry(at, AppLogLevel::Warn, "ui", " \t\n "), "2026-01-02T03:04:05.007Z WARN  [ui] \n");
}

TEST(AppLog, Categories) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Tun nels!", "Tunnels"},
      {"%%% ***", ""},
      {"a-b:c_d9", "a-b:c_d9"},
      {std::string(40, 'q'), std::string(32, 'q')},
      {"s3 \u00e9", "s3"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_log_category(c.in), c.out) << c.in;
}

TEST(AppLog, MessageTrimCutAndIndent) {
  EXPECT_EQ(app_log_message("\u00a0 line one\nline two\n"), "line one\n    line two");
  const std::string exact(4096, 'a');
  EXPECT_EQ(app_log_message(exact), exact);
  EXPECT_EQ(app_log_message(std::string(4097, 'a')), std::string(4096, 'a') + "\u2026 [truncated]");
  // A two-byte character that straddles byte 4096 is dropped whole.
  const std::string straddle = std::string(4095, 'a') + "\u00e9" + "b";
  EXPECT_EQ(app_log_message(straddle), std::string(4095, 'a') + "\u2026 [truncated]");
}

TEST(AppLog, Redaction) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"GET https://b.s3.amazonaws.com/k?X-Amz-Signature=abc&x=1 failed",
       "GET https://b.s3.amazonaws.com/k?[redacted] failed"},
      {"url=https://h/p?token=abc", "url=https://h/p?[redacted]"},
      {"https://h/p?page=2", "https://h/p?page=2"},
      {"password=abc", "password=[redacted]"},
      {"DB_PASSWORD=abc", "DB_PASSWORD=[redacted]"},
      {R"({"SecretAccessKey":"abc","x":1})", R"({"SecretAccessKey":[redacted])"},
      {"timeout=30 user:alice", "timeout=30 user:alice"},
      {"password=abc\nnext line", "password=[redacted] line"},
      {"key \"AKIAABCDEFGHIJKLMNOP\", ok", "key \"[redacted-access-key]\", ok"},
      {"ASIAABCDEFGHIJKLMNOP", "[redacted-access-key]"},
      {"AKIAABCDEFGHIJKLMNOp", "AKIAABCDEFGHIJKLMNOp"},
      {"AKIAABCDEFGHIJKLMNO", "AKIAABCDEFGHIJKLMNO"},
      {"AKIAABCDEFGHIJKLMNOPQ", "AKIAABCDEFGHIJKLMNOPQ"},
      {"a  b", "a  b"},
      // The value in the next word is a secret too.
      {"Authorization: Bearer abc", "Authorization: Bearer [redacted]"},
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic [redacted]"},
      {"Bearer abc", "Bearer [redacted]"},
      {R"({"SecretAccessKey": "abc", "x": 1})", R"({"SecretAccessKey": [redacted] "x": 1})"},
      {"password = x rest", "password = [redacted] rest"},
      {"password  =  x", "password  =  [redacted]"},
      {"password =x", "password =[redacted]"},
      {"x-amz-security-token: IQoJb3JpZ2lu end", "x-amz-security-token: [redacted] end"},
      {"X-Amz-Security-Token:IQoJb3JpZ2lu", "X-Amz-Security-Token:[redacted]"},
      {"password=", "password="},
      {"invalid token provided", "invalid token provided"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.in), c.out) << c.in;
}

TEST(AppLog, WritesFileWithMode0600) {
  TempHome home;
  write_app_log(AppLogLevel::Warn, "storage", "one password=abc");
  write_app_log(AppLogLevel::Error, "panic", "two\nthree");
  const std::string text = home.log_text();
  std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z WARN  \[storage\] one password=\[redacted\]\n)"
                  R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ERROR \[panic\] two\n    three\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
  struct stat st {};
  ASSERT_EQ(::stat(home.log_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(home.data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AppLog, RotatesWhenTheEntryWouldPassTheLimit) {
  // An entry with category "t" is 36 bytes plus its message.
  struct Case {
    std::size_t message_bytes;
    bool rotates;
  } cases[] = {{116, false}, {117, true}};
  for (const auto& c : cases) {
    TempHome home;
    write_app_log(AppLogLevel::Warn, "t", "seed");  // creates the folder
    std::filesystem::resize_file(home.log_file(), 2'097'000);
    {
      std::ofstream old(home.data() / "logs/calderix.log.1");
      old << "previous generation";
    }
    write_app_log(AppLogLevel::Warn, "t", std::string(c.message_bytes, 'm'));
    const auto size = std::filesystem::file_size(home.log_file());
    if (c.rotates) {
      EXPECT_EQ(size, 36 + c.message_bytes);
      EXPECT_EQ(std::filesystem::file_size(home.data() / "logs/calderix.log.1"), 2'097'000u);
    } else {
      EXPECT_EQ(size, 2'097'000 + 36 + c.message_bytes);
    }
  }
}

}  // namespace
}  // namespace calderix
