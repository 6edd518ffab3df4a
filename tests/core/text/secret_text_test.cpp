#include <gtest/gtest.h>

#include "core/files/app_log.hpp"
#include "core/text/secret_text.hpp"
#include "support/secret_shapes.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::secret_shapes;
using testing::texts_that_stay;

TEST(SecretText, NamesByContainment) {
  struct Case {
    const char* name;
    bool secret;
  } cases[] = {
      {"SecretString", true},      {"DB_PASSWORD", true},     {"db_passwd", true},       {"PGPWD", true},
      {"DB_PASS", true},           {"passphrase", true},      {"refresh_token", true},   {"Credentials", true},
      {"x-api-key", true},         {"api_key", true},         {"APIKEY", true},          {"private_key", true},
      {"private_key_id", true},    {"SessionToken", true},    {"Cookie", true},          {"Authorization", true},
      {"X-Amz-Signature", true},   {"Plaintext", true},       {"AccessKeyId", true},     {"Name", false},
      {"RequestId", false},        {"Arn", false},            {"Region", false},         {"content-type", false},
      {"ExpiredTokenException", false}, {"SignatureDoesNotMatch", false}, {"InvalidClientTokenId", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_secret(c.name), c.secret) << c.name;
}

// Every shape, cleaned by the classifier and written through the application log: no secret
// value survives, and a second cleaning changes nothing.
TEST(SecretText, EveryShapeLeavesNoSecretInTheTextOrTheLog) {
  testing::TempHome home;
  for (const auto& s : secret_shapes()) {
    const std::string cleaned = redact_secrets(s.text);
    for (const auto& secret : s.secrets) {
      EXPECT_EQ(cleaned.find(secret), std::string::npos) << s.shape << ": " << secret << " survives in " << cleaned;
    }
    EXPECT_EQ(redact_secrets(cleaned), cleaned) << s.shape;
    write_app_log(AppLogLevel::Warn, "ui", s.text);
  }
  const std::string log = home.log_text();
  for (const auto& s : secret_shapes()) {
    for (const auto& secret : s.secrets) EXPECT_EQ(log.find(secret), std::string::npos) << s.shape << ": " << secret;
  }
}

TEST(SecretText, OrdinaryTextStays) {
  for (const auto& text : texts_that_stay()) EXPECT_EQ(redact_secrets(text), text);
}

TEST(SecretText, WhatStaysAroundASecret) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"name":"DB_PASSWORD","value":"x1"},{"name":"HOST","value":"db"})",
       R"({"name":"DB_PASSWORD","value":"[redacted]"},{"name":"HOST","value":"db"})"},
      {"<Credentials><SecretAccessKey>k</SecretAccessKey></Credentials><RequestId>r-1</RequestId>",
       "<Credentials>[redacted]</Credentials><RequestId>r-1</RequestId>"},
      {"Cookie: a=1; session=s", "Cookie: [redacted]; session=[redacted]"},
      {R"([{"value": "v1", "name": "DB_PASSWORD"}, {"value": "v2", "name": "HOST"}])",
       R"([{"value": "[redacted]", "name": "DB_PASSWORD"}, {"value": "v2", "name": "HOST"}])"},
      {R"({"value":"v3","password":"p","name":"API_TOKEN"})", R"({"value":"[redacted]","password":"[redacted]","name":"API_TOKEN"})"},
      // A secret-named value is no key: the member after it is not read as its value.
      {R"({"Field":"DB_PASSWORD","next":"keep"})", R"({"Field":"DB_PASSWORD","next":"keep"})"},
      {"got eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0. ok", "got [redacted] ok"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQ\n-----END PGP PRIVATE KEY BLOCK----- after", "[redacted-private-key] after"},
      {"-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQ\n-----END PGP PUBLIC KEY BLOCK-----",
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQ\n-----END PGP PUBLIC KEY BLOCK-----"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_secrets(c.in), c.out) << c.in;
}

TEST(SecretText, NetworkLogMarksEverything) {
  const SecretMarks dots{"\u2022\u2022", "\u2022\u2022", "\u2022\u2022"};
  EXPECT_EQ(redact_secrets("password=a AKIAIOSFODNN7EXAMPLE", dots), "password=\u2022\u2022 \u2022\u2022");
  EXPECT_EQ(redact_secrets("password=\u2022\u2022", dots), "password=\u2022\u2022");
}

// Cleaning stays linear on hostile input: long runs that look like the start of every rule.
TEST(SecretText, HostileInputIsBounded) {
  for (std::string unit : {"<Token>", "<a:Password x>", "eyJabcdefgh.eyJ", "\"name\":\"password\",", "arn:",
                           "-----BEGIN PGP PRIVATE KEY BLOCK-----", "token ", "</Token>"}) {
    std::string text;
    while (text.size() < 1'000'000) text += unit;
    const std::string cleaned = redact_secrets(text);
    EXPECT_LE(cleaned.size(), text.size() * 3) << unit;
    EXPECT_EQ(mask_secret_elements(text, true, "*").size() <= text.size() + 1, true) << unit;
  }
}

}  // namespace
}  // namespace calderix
