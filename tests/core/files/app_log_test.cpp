#include "core/files/app_log.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <vector>
#include <regex>

#include "support/temp_home.hpp"

namespace calderix::app_log_test {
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
      // A signed link keeps its other parameters once its signature and token are masked.
      {"GET https://b.s3.amazonaws.com/k?X-Amz-Signature=abc&x=1 failed",
       "GET https://b.s3.amazonaws.com/k?X-Amz-Signature=[redacted]&x=1 failed"},
      {"url=https://h/p?token=abc", "url=https://h/p?token=[redacted]"},
      {"https://h/p?page=2", "https://h/p?page=2"},
      {"password=abc", "password=[redacted]"},
      {"DB_PASSWORD=abc", "DB_PASSWORD=[redacted]"},
      // The value goes; the quotes and the members after it stay.
      {R"({"SecretAccessKey":"abc","x":1})", R"({"SecretAccessKey":"[redacted]","x":1})"},
      {"timeout=30 user:alice", "timeout=30 user:alice"},
      // A line feed ends the value: the next line stays.
      {"password=abc\nnext line", "password=[redacted]\nnext line"},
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
      {R"({"SecretAccessKey": "abc", "x": 1})", R"({"SecretAccessKey": "[redacted]", "x": 1})"},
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

// Secrets inside structures a space-split word cannot see: JSON at any depth and position,
// tab and comma separated values, URL user-info, private-key blocks, the shapes of STS and
// credential_process answers, and access-key identifiers glued to other text.
TEST(AppLog, RedactionOfShapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"user":"app","password":"hunter2"})", R"({"user":"app","password":"[redacted]"})"},
      {R"({"a":{"b":[{"x":1,"clientSecret":"s3cr\"et","y":2}]},"z":"keep"})",
       R"({"a":{"b":[{"x":1,"clientSecret":"[redacted]","y":2}]},"z":"keep"})"},
      {R"({"db":{"Password" : "p w d","host":"h"}})", R"({"db":{"Password" : "[redacted]","host":"h"}})"},
      // Logged JSON inside a JSON string: escaped quotes, one and two levels deep.
      {R"({"message":"{\"password\":\"hunter2\",\"n\":1}"})", R"({"message":"{\"password\":\"[redacted]\",\"n\":1}"})"},
      {R"({"m":"{\"m\":\"{\\\"token\\\":\\\"abc\\\"}\"}"})", R"({"m":"{\"m\":\"{\\\"token\\\":\\\"[redacted]\\\"}\"}"})"},
      {R"({"password":null,"apiKey":12345})", R"({"password":[redacted],"apiKey":[redacted]})"},
      // STS AssumeRole and credential_process answers.
      {R"({"Credentials":{"AccessKeyId":"ASIAEXAMPLEEXAMPLE12","SecretAccessKey":"wJalrXUtnFEMI/K7MDENG","SessionToken":"IQoJb3JpZ2luX2Vj","Expiration":"2026-01-01T00:00:00Z"}})",
       R"({"Credentials":[redacted]})"},  // under a secret-named key the whole object goes
      {R"({"Version": 1, "AccessKeyId": "LOCALKEY", "SecretAccessKey": "abc", "SessionToken": "def"})",
       R"({"Version": 1, "AccessKeyId": "[redacted]", "SecretAccessKey": "[redacted]", "SessionToken": "[redacted]"})"},
      {"aws_access_key_id = LOCALKEY", "aws_access_key_id = [redacted]"},
      // Tab and comma separated.
      {"password\thunter2\tnext", "password\t[redacted]\tnext"},
      {"user\tapp\tsecret\t\"quoted value\"\tok", "user\tapp\tsecret\t\"[redacted]\"\tok"},
      {R"({"row":"user\tapp\tpassword\thunter2\tnext"})", R"({"row":"user\tapp\tpassword\t[redacted]\tnext"})"},
      {"password,hunter2,next", "password,[redacted],next"},
      {R"("token","abc","keep")", R"("token","[redacted]","keep")"},
      {"missing token, try again", "missing token, try again"},
      {"Authorization:\tBearer\tabc.def\tend", "Authorization:\tBearer\t[redacted]\tend"},
      // URL user-info: the password goes, the user and the host stay.
      {"redis://user:pass@host:6379/0 failed", "redis://user:[redacted]@host:6379/0 failed"},
      {"postgres://app:p%40ss@db/x", "postgres://app:[redacted]@db/x"},
      {"https://host:8443/path", "https://host:8443/path"},
      {"mailto://someone@host", "mailto://someone@host"},
      // Private-key blocks, whole, across lines and inside escaped JSON; an unterminated one to the end.
      {"key -----BEGIN RSA PRIVATE KEY-----\nMIIEow\nAAAA\n-----END RSA PRIVATE KEY----- after",
       "key [redacted-private-key] after"},
      {R"({"pem":"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n","n":1})",
       R"({"pem":"[redacted-private-key]\n","n":1})"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1r", "[redacted-private-key]"},
      {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"},
      // Access-key identifiers wherever they sit.
      {"id=AKIAABCDEFGHIJKLMNOP&x", "id=[redacted-access-key]&x"},
      {"keyAKIAABCDEFGHIJKLMNOP\tASIAABCDEFGHIJKLMNOP", "key[redacted-access-key]\t[redacted-access-key]"},
      {"XAKIAABCDEFGHIJKLMNOP", "XAKIAABCDEFGHIJKLMNOP"},
      // Ordinary text stays.
      {"Secrets Manager: 3 secrets listed", "Secrets Manager: 3 secrets listed"},
      {"Basic", "Basic"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_secrets(c.in), c.out) << c.in;
    EXPECT_EQ(redact_secrets(c.out), c.out) << "cleaning twice changes " << c.out;
  }
}

// Generated log lines holding known secrets in many shapes: none survives, not even in part,
// the ordinary words around it stay, and a second cleaning changes nothing.
TEST(AppLog, RedactionPropertyOverGeneratedLines) {
  std::mt19937 rng(20261228);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto random_text = [&](std::string_view alphabet, std::size_t min_len, std::size_t max_len) {
    std::string s(min_len + pick(max_len - min_len + 1), ' ');
    for (char& c : s) c = alphabet[pick(alphabet.size())];
    return s;
  };
  constexpr std::string_view kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string bare = std::string(kAlnum) + "+/=-_.!#$%^*~";
  const std::string quoted = bare + ",;:{}[]@ &'";  // safe inside quotes (JSON-escaped below)
  const std::string url_safe = std::string(kAlnum) + "-_.~!$*+=%";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::vector<std::string> keys = {"password", "SecretAccessKey", "SessionToken", "clientSecret", "apiKey",
                                         "x-amz-security-token", "AccessKeyId", "aws_secret_access_key",
                                         "DB_PASSWORD", "refresh_token"};
  const std::vector<std::string> fillers = {"user", "region", "count", "bucket", "expires"};

  const auto json_escape = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> secrets;
    const std::string before = "before" + std::to_string(round), after = "after" + std::to_string(round);
    std::string shape;
    const std::string& key = keys[pick(keys.size())];
    switch (pick(8)) {
      case 0:
      case 1: {  // JSON at a random depth and position, compact or spaced, maybe escaped in a string
        const std::string secret = random_text(quoted, 10, 30) + (pick(3) == 0 ? "\"\\x" : "");
        secrets.push_back(secret);
        const bool spaced = pick(2) == 0;
        const std::string colon = spaced ? ": " : ":", comma = spaced ? ", " : ",";
        std::string inner = "\"" + key + "\"" + colon + "\"" + json_escape(secret) + "\"";
        for (std::size_t d = pick(5); d-- > 0;) {
          std::vector<std::string> members;
          for (std::size_t m = pick(3); m-- > 0;) members.push_back("\"" + fillers[pick(fillers.size())] + "\"" + colon + "\"keep\"");
          members.insert(members.begin() + static_cast<std::ptrdiff_t>(pick(members.size() + 1)), inner);
          inner.clear();
          for (std::size_t m = 0; m < members.size(); ++m) inner += (m ? comma : "") + members[m];
          inner = "\"" + fillers[pick(fillers.size())] + "\"" + colon + (pick(4) == 0 ? "[{" + inner + "}]" : "{" + inner + "}");
        }
        shape = "{\"user\"" + colon + "\"keep\"" + comma + inner + comma + "\"n\"" + colon + "1}";
        if (pick(3) == 0) shape = "{\"message\":\"" + json_escape(shape) + "\"}";
        break;
      }
      case 2: {  // tab or comma separated, maybe quoted
        const std::string secret = random_text(bare, 10, 30);
        secrets.push_back(secret);
        const char sep = pick(2) ? '\t' : ',';
        const bool q = pick(2);
        shape = std::string("user") + sep + "keep" + sep + key + sep + (q ? "\"" : "") + secret + (q ? "\"" : "") + sep + "keep";
        if (pick(3) == 0) {  // the row as a string inside logged JSON: tabs and quotes escaped
          std::string escaped;
          for (char c : shape) escaped += c == '\t' ? std::string("\\t") : c == '"' ? std::string("\\\"") : std::string(1, c);
          shape = "{\"row\":\"" + escaped + "\"}";
        }
        break;
      }
      case 3: {  // key=value and key: value
        const std::string secret = random_text(bare, 10, 30);
        secrets.push_back(secret);
        shape = key + (pick(2) ? "=" : ": ") + secret;
        break;
      }
      case 4: {  // URL user-info
        const std::string secret = random_text(url_safe, 10, 30);
        secrets.push_back(secret);
        const std::string schemes[] = {"redis", "postgres", "https", "amqp"};
        shape = schemes[pick(4)] + "://app:" + secret + "@host.example:6379/db?x=1";
        break;
      }
      case 5: {  // a private-key block, real line feeds or escaped ones
        const std::string nl = pick(2) ? "\n" : "\\n";
        const std::string labels[] = {"RSA ", "EC ", "", "OPENSSH ", "ENCRYPTED "};
        const std::string label = labels[pick(5)];
        shape = "-----BEGIN " + label + "PRIVATE KEY-----";
        for (std::size_t l = 1 + pick(4); l-- > 0;) {
          secrets.push_back(random_text(std::string(kAlnum) + "+/", 16, 64));
          shape += nl + secrets.back();
        }
        shape += nl + "-----END " + label + "PRIVATE KEY-----";
        break;
      }
      case 6: {  // access-key identifiers glued to other text
        const std::string id = std::string(pick(2) ? "AKIA" : "ASIA") + random_text(upper, 16, 16);
        secrets.push_back(id.substr(4));
        const std::string glue[] = {"", "(", "\"", "id=", "key:", "\t", "x/"};
        shape = glue[pick(7)] + id + glue[pick(7)];
        break;
      }
      default: {  // an authorization header value
        const std::string secret = random_text(bare, 10, 30);
        secrets.push_back(secret);
        const char sep = pick(2) ? ' ' : '\t';
        shape = std::string("Authorization:") + sep + (pick(2) ? "Bearer" : "Basic") + sep + secret;
        break;
      }
    }
    const std::string line = before + " " + shape + " " + after;
    const std::string cleaned = redact_secrets(line);
    for (const auto& secret : secrets) {
      for (std::size_t at = 0; at + 6 <= secret.size(); ++at) {
        const std::string part = secret.substr(at, 6);
        ASSERT_EQ(cleaned.find(part), std::string::npos) << "round " << round << ": \"" << part << "\" of " << secret
                                                         << " survives in\n" << line << "\n->\n" << cleaned;
      }
    }
    ASSERT_TRUE(cleaned.starts_with(before + " ")) << line << "\n->\n" << cleaned;
    ASSERT_TRUE(cleaned.ends_with(" " + after)) << line << "\n->\n" << cleaned;
    if (shape.find("\"keep\"") != std::string::npos) {
      ASSERT_NE(cleaned.find("\"keep\""), std::string::npos) << cleaned;
    }
    ASSERT_EQ(redact_secrets(cleaned), cleaned) << line;
  }
}

// Cleaning stays linear on hostile input: long runs that look like the start of every rule.
TEST(AppLog, RedactionOfHostileInputIsBounded) {
  for (std::string unit : {"password=", "\"token\":\"", "-----BEGIN ", "AKIA", "a://b:c@", "\\\\\\\"", "Bearer "}) {
    std::string text;
    while (text.size() < 1'000'000) text += unit;
    const std::string cleaned = redact_secrets(text);
    EXPECT_LE(cleaned.size(), text.size() * 3) << unit;
  }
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
  ASSERT_EQ(::stat(home.log_file().parent_path().c_str(), &st), 0);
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
      std::ofstream old(std::filesystem::path(home.log_file()).concat(".1"));
      old << "previous generation";
    }
    write_app_log(AppLogLevel::Warn, "t", std::string(c.message_bytes, 'm'));
    const auto size = std::filesystem::file_size(home.log_file());
    if (c.rotates) {
      EXPECT_EQ(size, 36 + c.message_bytes);
      EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(home.log_file()).concat(".1")), 2'097'000u);
    } else {
      EXPECT_EQ(size, 2'097'000 + 36 + c.message_bytes);
    }
  }
}

// A full disk loses entries, never a caller's work: nothing half-written stays in the file,
// and once there is room again one notice counts what was lost.
TEST(AppLog, AFullDiskDropsEntriesWithOneNotice) {
  TempHome home;
  const std::filesystem::path state = home.home() / ".local/state";
  std::filesystem::create_directories(state);
  if (::mount("tmpfs", state.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "needs to mount a small tmpfs (run as root)";
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{state};
  write_app_log(AppLogLevel::Warn, "t", "before the disk filled");
  const std::filesystem::path filler = state / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), block.size())) {
    }
  }
  for (int i = 0; i < 3; ++i) write_app_log(AppLogLevel::Error, "t", "lost " + std::string(4000, 'x'));  // more than a page holds
  std::filesystem::remove(filler);
  write_app_log(AppLogLevel::Warn, "t", "after");
  const std::string log = home.log_text();
  EXPECT_EQ(log.find("lost"), std::string::npos) << log;
  std::regex entries(R"(\S+ WARN  \[t\] before the disk filled\n)"
                     R"(\S+ WARN  \[storage\] 3 log entries could not be written \(is the disk full\?\)\n)"
                     R"(\S+ WARN  \[t\] after\n)");
  EXPECT_TRUE(std::regex_match(log, entries)) << log;
}

}  // namespace
}  // namespace calderix::app_log_test
