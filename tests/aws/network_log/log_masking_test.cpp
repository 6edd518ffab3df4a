#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "aws/network_log/body_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "support/secret_shapes.hpp"

namespace calderix::aws {
namespace {

const std::string M(kMask);

TEST(LogMasking, SizeTexts) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1536, "1.5 KB"}, {65536, "64.0 KB"},
               {100000, "97.7 KB"}, {2000000, "1.9 MB"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(LogMasking, SensitiveNames) {
  struct Case {
    const char* name;
    bool sensitive;
  } cases[] = {{"Password", true},     {"db_passwd", true},     {"SecretAccessKey", true}, {"x-amz-security-token", true},
               {"Credentials", true},  {"private_key", true},   {"Access-Key", true},      {"Plaintext", true},
               {"Authorization", true}, {"x-api-key", true},    {"Secrets", true},         {"Environment", true},
               {"variables", true},    {"EnvironmentName", false}, {"Name", false},        {"content-type", false},
               {"SecretsList", true},  {"Variable", false}};
  for (const auto& c : cases) EXPECT_EQ(is_sensitive_field_name(c.name), c.sensitive) << c.name;
}

TEST(LogMasking, QueriesMaskSensitivePairsAndSignatures) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"Action=AssumeRole&Password=hunter2&flag", "Action=AssumeRole&Password=" + M + "&flag"},
      {"X-Amz-Credential=AKID%2F20240101%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Signature=abc&X-Amz-Security-Token=tok",
       "X-Amz-Credential=" + M + "&X-Amz-Signature=" + M + "&X-Amz-Security-Token=" + M},
      {"SIGNATURE=1&AWSAccessKeyId=AKID&Expires=5", "SIGNATURE=" + M + "&AWSAccessKeyId=" + M + "&Expires=5"},
      {"", ""},
      {"a=1&&b", "a=1&&b"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_query(c.in), c.out) << c.in;
}

TEST(LogMasking, Headers) {
  using P = std::pair<std::string, std::string>;
  struct Case {
    const char* name;
    const char* value;
    P out;
  } cases[] = {
      {"Authorization",
       "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240101/us-east-1/ec2/aws4_request, SignedHeaders=host;x-amz-date, "
       "Signature=abcdef",
       {"authorization", "AWS4-HMAC-SHA256 Credential=" + M +
                             "/20240101/us-east-1/ec2/aws4_request, SignedHeaders=\u2026, Signature=" + M}},
      {"authorization", "Bearer abc.def", {"authorization", M}},
      {"Cookie", "a=b", {"cookie", M}},
      {"Set-Cookie", "a=b", {"set-cookie", M}},
      {"Proxy-Authorization", "Basic x", {"proxy-authorization", M}},
      {"X-Amz-Security-Token", "tok", {"x-amz-security-token", M}},
      {"x-amz-server-side-encryption-customer-key", "k", {"x-amz-server-side-encryption-customer-key", M}},
      {"X-Api-Key", "k", {"x-api-key", M}},
      {"Content-Type", "application/json", {"content-type", "application/json"}},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_header(c.name, c.value), c.out) << c.name;
}

TEST(LogMasking, TagMasking) {
  struct Case {
    const char* in;
    bool cut;
    std::string out;
  } cases[] = {
      {"<a><Password>p1</Password><b>x</b></a>", false, "<a><Password>" + M + "</Password><b>x</b></a>"},
      {"<r><ns:SecretAccessKey a=\"1\">k</ns:SecretAccessKey></r>", false,
       "<r><ns:SecretAccessKey a=\"1\">" + M + "</ns:SecretAccessKey></r>"},
      {"<r><Password/><Token x='1'/></r>", false, "<r><Password/><Token x='1'/></r>"},
      {"<!-- <Password> --><?xml Password?>", false, "<!-- <Password> --><?xml Password?>"},
      {"<r><Password>never closed", false, "<r><Password>never closed"},
      {"no tags at all", false, "no tags at all"},
      // Cut short: the closing tag lies past the capture, so the rest is hidden.
      {"<r><SecretAccessKey>wJalrXUtn", true, "<r><SecretAccessKey>" + M},
      {"<r><Name>a</Name><Token>abc</Tok", true, "<r><Name>a</Name><Token>" + M},
      {"<r><Name>a</Na", true, "<r><Name>a</Na"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_tags(c.in, c.cut), c.out) << c.in;
}

TEST(LogMasking, JsonTextThatDoesNotParse) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {R"({"a": 1, "SecretAccessKey": "wJalr)", R"({"a": 1, "SecretAccessKey": ")" + M + "\""},
      {R"({"Password": "p", "n": [1, {"token": {"x": [1,2]}, "k": "v"}], "c": "x)",
       R"({"Password": ")" + M + R"(", "n": [1, {"token": ")" + M + R"(", "k": "v"}], "c": "x)"},
      {R"({"token": null, "apiKey": 12, "name": "tok)", R"({"token": null, "apiKey": ")" + M + R"(", "name": "tok)"},
      {R"([{"Credentials": {"AccessKeyId": "AKID", "SecretAccessKey": "s)", R"([{"Credentials": ")" + M + "\""},
      {R"({"p\u0061ssword": "x", "v": "Password"})", R"({"p\u0061ssword": ")" + M + R"(", "v": "Password"})"},
      {R"({"name": "a\"Password\": \"x"})", R"({"name": "a\"Password\": \"x"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_json_text(c.in), c.out) << c.in;
}

TEST(LogMasking, RedactJsonKeepsNullAndMasksEveryKind) {
  auto doc = nlohmann::json::parse(
      R"({"user": {"password": "p", "name": "n"}, "token": null, "secrets": {"a": 1}, "list": [{"apiKey": 5}]})");
  redact_json(doc);
  EXPECT_EQ(doc["user"]["password"], M);
  EXPECT_EQ(doc["user"]["name"], "n");
  EXPECT_TRUE(doc["token"].is_null());
  EXPECT_EQ(doc["secrets"], M);
  EXPECT_EQ(doc["list"][0]["apiKey"], M);
}

TEST(BodyPreview, Table) {
  std::string big_json = R"({"items": [)";
  while (big_json.size() < 100000 - 200) big_json += R"({"Name": "item", "SecretAccessKey": "wJalrXUtnFEMI/K7MDENG"},)";
  big_json += R"({"Name": "last"}]})";
  big_json.insert(big_json.size() - 2, 100000 - big_json.size(), ' ');
  const std::string json_head = big_json.substr(0, kBodyCaptureLimit);

  std::string utf8_cut = std::string(kBodyCaptureLimit - 1, 'a') + "\xC3";  // first byte of "é"
  std::string binary(2000000, '\xFF');

  struct Case {
    std::string name;
    std::string bytes;
    std::uint64_t total;
    std::string type;
    std::optional<std::string> text;
    std::optional<std::string> note;
  } cases[] = {
      {"json pretty, sorted, masked", R"({"user": {"password": "p", "name": "n"}, "token": null, "b": 1.50})", 0, "",
       "{\n  \"b\": 1.5,\n  \"token\": null,\n  \"user\": {\n    \"name\": \"n\",\n    \"password\": \"" + M +
           "\"\n  }\n}",
       std::nullopt},
      {"form", "Action=AssumeRole&Password=pw&x", 0, "application/x-www-form-urlencoded; charset=utf-8",
       "Action=AssumeRole&Password=" + M + "&x", std::nullopt},
      {"xml", "<r><Password>p</Password></r>", 0, "text/xml", "<r><Password>" + M + "</Password></r>", std::nullopt},
      {"binary", binary, 0, "", std::nullopt, "Binary body, 1.9 MB"},
      {"character cut by the capture", utf8_cut, kBodyCaptureLimit + 10, "",
       std::string(kBodyCaptureLimit - 1, 'a'), "Showing the first 64.0 KB of 64.0 KB"},
      {"short invalid text stays binary", "ab\xC3", 0, "", std::nullopt, "Binary body, 3 B"},
  };
  for (auto& c : cases) {
    std::uint64_t total = c.total ? c.total : c.bytes.size();
    auto p = preview_body(c.bytes, c.bytes.size(), total, c.type);
    EXPECT_EQ(p.text, c.text) << c.name;
    EXPECT_EQ(p.note, c.note) << c.name;
  }

  // The first 64 KiB of a 100,000-byte JSON answer: raw text, but no secret in clear.
  auto p = preview_body(json_head, json_head.size(), big_json.size(), "application/x-amz-json-1.1");
  ASSERT_TRUE(p.text);
  EXPECT_EQ(p.note, "Showing the first 64.0 KB of 97.7 KB");
  EXPECT_EQ(p.text->find("wJalr"), std::string::npos);
  EXPECT_NE(p.text->find(R"({"Name": "item", "SecretAccessKey": ")" + M + "\"}"), std::string::npos);
  EXPECT_EQ(p.text->rfind(R"({"items": [)", 0), 0u);
}

TEST(BodyPreview, JsonNestedTooDeepIsShownMaskedAsText) {
  std::string deep = std::string(200, '[') + R"({"Password": "p"})" + std::string(200, ']');
  auto p = preview_body(deep, deep.size(), deep.size(), "application/json");
  ASSERT_TRUE(p.text);
  EXPECT_EQ(p.text->find("\"p\""), std::string::npos);
  EXPECT_NE(p.text->find(M), std::string::npos);
}

// The program's one classifier holds the network log to every shape the application log
// knows: a body of any kind, a header, a query, shows no secret value.
TEST(LogMasking, EveryShapeLeavesNoSecretInTheNetworkLog) {
  for (const auto& s : testing::secret_shapes()) {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const char* type : {"text/plain", "application/xml"}) {
      auto p = preview_body(s.text, s.text.size(), s.text.size(), type);
      shown.emplace_back(type, p.text.value_or(""));
    }
    if (s.json) {
      auto p = preview_body(s.text, s.text.size(), s.text.size(), "application/json");
      shown.emplace_back("parsed JSON", p.text.value_or(""));
      ASSERT_NE(p.text->find('\n'), std::string::npos) << s.shape << " did not parse";
    }
    auto cut = preview_body(s.text, s.text.size(), s.text.size() + 100, "text/plain");
    shown.emplace_back("cut", cut.text.value_or(""));
    shown.emplace_back("header", redact_header("X-Debug", s.text).second);
    shown.emplace_back("query", redact_query("q=" + s.text));
    for (const auto& [where, text] : shown) {
      for (const auto& secret : s.secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << s.shape << " (" << where << "): " << secret << " in " << text;
      }
    }
  }
  for (const auto& text : testing::texts_that_stay()) {
    const auto shown = preview_body(text, text.size(), text.size(), "text/plain").text.value_or("");
    if (nlohmann::json::accept(text)) {
      // A JSON text is shown laid out again: what it held is all there, nothing masked.
      EXPECT_EQ(nlohmann::json::parse(shown), nlohmann::json::parse(text)) << shown;
    } else {
      EXPECT_EQ(shown, text);
    }
  }
}

}  // namespace
}  // namespace calderix::aws
