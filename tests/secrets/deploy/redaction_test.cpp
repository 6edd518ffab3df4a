#include "secrets/deploy/redaction.hpp"

#include <gtest/gtest.h>

#include <random>

namespace calderix::secrets::deploy {
namespace {

const std::string M(kRedactedMarker);

struct RedactCase {
  const char* name;
  std::string text;
  std::vector<std::string> values;
  std::string want;
};

TEST(RedactToolOutput, HidesValuesKeysCredentialsAndBlocks) {
  const RedactCase cases[] = {
      {"five characters stay", "pw=abcde", {"abcde"}, "pw=abcde"},
      {"six characters go", "pw=abcdef.", {"abcdef"}, "pw=" + M + "."},
      {"six characters, not bytes", "x \u00e9\u00e9\u00e9\u00e9\u00e9 y", {"\u00e9\u00e9\u00e9\u00e9\u00e9"},
       "x \u00e9\u00e9\u00e9\u00e9\u00e9 y"},
      {"quoted value also escaped", "plain=say\"hi\" json=\"say\\\"hi\\\"\"", {"say\"hi\""},
       "plain=" + M + " json=\"" + M + "\""},
      {"line feed value in escaped form", "v=\"line1\\nline2\"", {"line1\nline2"}, "v=\"" + M + "\""},
      {"prefix value hidden whole", "a=secret123456 b=secret", {"secret", "secret123456"}, "a=" + M + " b=" + M},
      {"overlapping values leave no tail", "xxabghijklmnopqr", {"ghijklmnop", "abghij"}, "xx" + M + "qr"},
      {"value inside another, not at its start", "k=ab123456cd x=123456", {"123456", "ab123456cd"},
       "k=" + M + " x=" + M},
      {"value at the end of another", "k=xyabcdef y=cdefgh", {"xyabcdef", "cdefgh"}, "k=" + M + " y=" + M},
      {"values sharing a long prefix", "vAAAAAAAA1 vAAAAAAAA2 vAAAAAAAA",
       {"vAAAAAAAA1", "vAAAAAAAA2", "vAAAAAAAA3"}, M + " " + M + " vAAAAAAAA"},
      {"unicode values overlapping", "s=\u00e9t\u00e9\u2603\u00e9t\u00e9!!", {"\u00e9t\u00e9\u2603\u00e9t", "\u2603\u00e9t\u00e9!!"},
       "s=" + M},
      {"empty list: access key", "key AKIAABCDEFGHIJKLMNOP/x", {}, "key " + M + "/x"},
      {"access key then space", "ASIAABCDEFGHIJKLMNOP y", {}, M + " y"},
      {"access key too long stays", "AKIAABCDEFGHIJKLMNOPQ", {}, "AKIAABCDEFGHIJKLMNOPQ"},
      {"presigned url keeps names", "https://b/k?X-Amz-Credential=AK%2F1&X-Amz-Date=2&X-Amz-Signature=abc",
       {}, "https://b/k?X-Amz-Credential=" + M + "&X-Amz-Date=2&X-Amz-Signature=" + M},
      {"marker then space", "aws_session_token= rest", {}, "aws_session_token= " + M},
      // The program's classifier, with this file's marker.
      {"secret-named value", "Error: password=hunter2 refused", {}, "Error: password=" + M + " refused"},
      {"provider token", "pushing with ghp_abcdefghijklmnopqrstuvwxyz0123456789", {}, "pushing with ghp_" + M},
      {"command-line password", "sshpass -p hunter2 ssh h", {}, "sshpass -p " + M + " ssh h"},
      {"nested output value", R"({"db_password":{"sensitive":true,"value":"x"}})", {}, R"({"db_password":)" + M + "}"},
      {"key block", "a -----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY----- b", {}, "a " + M + " b"},
      {"end without dashes hides the rest", "a -----BEGIN X-----\nzz\n-----END X\nmore", {}, "a " + M},
      {"begin alone stays", "a -----BEGIN X-----\nzz", {}, "a -----BEGIN X-----\nzz"},
      {"two blocks", "-----BEGIN A-----1-----END A----- mid -----BEGIN B-----2-----END B-----", {},
       M + " mid " + M},
      {"value of several lines, line by line", "  first line of it\n  second line\n",
       {"first line of it\nsecond line\nab"}, "  " + M + "\n  " + M + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_tool_output(c.text, c.values), c.want) << c.name;
  }
}

TEST(RedactToolOutput, AValueEqualToTheMarkerWordDoesNotEatMarkers) {
  // Matching runs on the original text, so a value such as "redacted" cannot match inside a
  // marker another value left behind.
  EXPECT_EQ(redact_tool_output("xx secretvalue redacted", {"secretvalue", "redacted"}), "xx " + M + " " + M);
}

TEST(StreamRedactor, CarriesAKeyBlockAcrossLines) {
  StreamRedactor r(std::make_shared<SensitiveValues>(std::vector<std::string>{"hunter22"}));
  struct Step {
    std::string in, out;
    bool inside;
  };
  const Step steps[] = {
      {"private_key = <<EOT", "private_key = " + M, false},
      {"  -----BEGIN OPENSSH PRIVATE KEY-----", "  " + M, true},
      {"b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ", M, true},
      {"hunter22 inside", M, true},
      {"-----END OPENSSH PRIVATE KEY----- after", M + " after", false},
      {"password hunter22 AKIAABCDEFGHIJKLMNOP", "password " + M + " " + M, false},
      {"-----BEGIN A----- x -----END A----- tail -----BEGIN B-----", M + " tail " + M, true},
      {"-----END B", M, false},
      {"plain", "plain", false},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(r.line(s.in), s.out) << s.in;
    EXPECT_EQ(r.inside_key_block(), s.inside) << s.in;
  }
}

// A line goes through untouched only where the value, access key and credential passes find
// nothing: whatever the fragments and wherever they fall against the sixteen-byte blocks the
// line is read in, the stream's answer is what those passes answer.
TEST(StreamRedactor, AgreesWithThePassesOnLinesWithoutKeyBlocks) {
  // Values shorter than the marker, as long and longer: a line is masked in its own bytes as it
  // grows or shrinks, and copied where it does both.
  const std::vector<std::string> values = {"hunter22", "s3cr3t-value", "AKIAVALUEVALUE", "correct-horse-battery-staple"};
  const auto set = std::make_shared<SensitiveValues>(values);
  const char* fragments[] = {"AKIA", "ASIA", "ABCDEFGHIJKLMNOP", "AKIAABCDEFGHIJKLMNOP", "X-Amz-Signature=",
                             "X-Amz-Credential=", "aws_secret_access_key=", "aws_session_token=", "-Token=",
                             "_key=", "=", "-", "-----", "-----END ", "A", " ", "\"", "&", "hunter22", "s3cr3t",
                             "\u00e9", "x", "AKIAVALUEVALUE", "correct-horse-battery-staple"};
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 20, '.');
    for (std::size_t i = 0, n = rng() % 12; i < n; ++i) text += fragments[rng() % std::size(fragments)];
    StreamRedactor r(set);
    EXPECT_EQ(r.line(text), hide_credentials(set->hide(text))) << text;
    EXPECT_FALSE(r.inside_key_block()) << text;
  }
}

}  // namespace
}  // namespace calderix::secrets::deploy
