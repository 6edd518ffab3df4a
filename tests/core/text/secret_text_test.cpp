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

// Cleaning a cleaned text changes nothing, also where what one rule wrote changes what another
// sees: a pair's name cut by the word rule, marks next to escapes and separators.
TEST(SecretText, CleaningTwiceChangesNothing) {
  const SecretMarks dots{"\u2022\u2022", "\u2022\u2022", "\u2022\u2022"};
  for (std::string text : {R"({"name":"password=abc","value":"v"})", R"({"value":"v","name":"x token=1"})",
                           "password=[redacted", "Cookie: a\\\"b", "token: password: x", "AUTH a\nb c",
                           "--password --token x", "password%3D%3D", "-p'-p'x'", R"({"auth":{"auth":{"x":1})",
                           "ghp_ghp_abcdefghijklmnopqrstuvwxyz", "k:1:d:u:[redacted]x",
                           // every value member of an armed pair, each one a round of its own before
                           R"({"name":"x password","value":a","value":b=1","value":c","value":d:e","value":f","value":g","value":h","value":i"})"}) {
    for (const SecretMarks* marks : {&kLogSecretMarks, &dots}) {
      const std::string once = redact_secrets(text, *marks);
      EXPECT_EQ(redact_secrets(once, *marks), once) << text;
    }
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
      {"Cookie: a=1; session=s\nnext line", "Cookie: [redacted]\nnext line"},
      {R"([{"value": "v1", "name": "DB_PASSWORD"}, {"value": "v2", "name": "HOST"}])",
       R"([{"value": "[redacted]", "name": "DB_PASSWORD"}, {"value": "v2", "name": "HOST"}])"},
      {R"({"value":"v3","password":"p","name":"API_TOKEN"})", R"({"value":"[redacted]","password":"[redacted]","name":"API_TOKEN"})"},
      // A secret-named value is no key: the member after it is not read as its value.
      {R"({"Field":"DB_PASSWORD","next":"keep"})", R"({"Field":"DB_PASSWORD","next":"keep"})"},
      {"got eyJhbGciOiJub25lIn0.eyJzdWIiOiIxIn0. ok", "got [redacted] ok"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQ\n-----END PGP PRIVATE KEY BLOCK----- after", "[redacted-private-key] after"},
      {"-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQ\n-----END PGP PUBLIC KEY BLOCK-----",
       "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQ\n-----END PGP PUBLIC KEY BLOCK-----"},
      // A nested value under a secret-named key goes whole, its siblings stay.
      {R"({"password":{"S":"x"},"id":{"N":"7"}})", R"({"password":[redacted],"id":{"N":"7"}})"},
      {R"({"msg":"{\"token\":{\"v\":\"x\"},\"k\":1}"})", R"({"msg":"{\"token\":[redacted],\"k\":1}"})"},
      {R"({"Type":"SecureString","Name":"/a","Value":"v1"},{"Type":"String","Value":"v2"})",
       R"({"Type":"SecureString","Name":"/a","Value":"[redacted]"},{"Type":"String","Value":"v2"})"},
      // A token's prefix stays in view, so the kind of token is still told.
      {"ghp_abcdefghijklmnopqrstuvwxyz0123456789 ok", "ghp_[redacted] ok"},
      {"https://hooks.slack.com/services/T01/B02/abcdefghij", "https://hooks.slack.com/services/[redacted]"},
      // Command lines: the option stays, its password goes; a port after -p stays.
      {"mysql -u app -p'x y' db", "mysql -u app -p'[redacted]' db"},
      {"psql -h db -p 5432 -U app", "psql -h db -p 5432 -U app"},
      {"docker login --password-stdin -u AWS 1.dkr.ecr", "docker login --password-stdin -u AWS 1.dkr.ecr"},
      {"curl -u admin:pw https://x/", "curl -u admin:[redacted] https://x/"},
      {"AUTH default pw\nAUTH pw2", "AUTH default [redacted]\nAUTH [redacted]"},
      {"h:5432:db:u:pw", "h:5432:db:u:[redacted]"},
      {"at 12:34:56 ok", "at 12:34:56 ok"},
      // Names behind escapes.
      {"a=%2Fx%3Fpassword%3Dpw%26n%3D1", "a=%2Fx%3Fpassword%3D[redacted]%26n%3D1"},
      {R"({"\u0070assword":"pw"})", R"({"\u0070assword":"[redacted]"})"},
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
                           "-----BEGIN PGP PRIVATE KEY BLOCK-----", "token ", "</Token>", "\"password\":{",
                           "\"password\":[{\"", "ghp_", "ghp_abcdefghijklmnopqrst ", "AUTH ", "-p'", "--password ",
                           "mysql -pX ", "a:1:b:c:", "Cookie: ", "%50ass%3D", "\\u0070ass\":", "\"Type\":\"SecureString\","}) {
    std::string text;
    while (text.size() < 1'000'000) text += unit;
    const std::string cleaned = redact_secrets(text);
    EXPECT_LE(cleaned.size(), text.size() * 3) << unit;
    EXPECT_EQ(mask_secret_elements(text, true, "*").size() <= text.size() + 1, true) << unit;
  }
}

}  // namespace
}  // namespace calderix
