// The invoke payload check and the part of a function's answer the page is shown, and how a
// ListFunctions entry becomes the page's function.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/lambda_functions.hpp"
#include "lambda/lambda_invoke.hpp"

namespace lambda_invoke_test {

using namespace calderix;
using namespace calderix::lambda;

namespace {
// Folds each outcome into one string, so a table row can expect either success or an exact error
// text. "changed" appears if the check accepts a payload but returns something other than its
// input. An exception that is not a UserError escapes and fails the test.
std::string verdict(const std::string& payload) {
  try {
    return check_invoke_payload(payload) == payload ? "sent" : "changed";
  } catch (const UserError& e) {
    return e.what();
  }
}
// nested(2) gives "[[]]". The text is well-formed at any positive depth, so a refusal can only
// come from the depth itself.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(LambdaInvoke, PayloadCheck) {
  const std::string invalid = "Lambda invocation payload must be valid JSON";
  const std::string too_big = "Lambda invocation payload must not exceed 6 MB";
  // Two quotes plus the limit minus two letters make a valid JSON string of exactly the limit.
  // Adding one space later keeps it valid JSON but puts it one byte over, so that row tests size
  // alone.
  std::string exact = "\"" + std::string(kMaxInvokePayloadBytes - 2, 'x') + "\"";
  struct Case {
    std::string payload, want;
  };
  // Whitespace around a value is accepted and kept, but whitespace alone is invalid. Depth 127 is
  // the deepest accepted. The last row is both malformed and too large, and expects the size
  // message, so the size must be checked before the JSON.
  const std::vector<Case> cases = {
      {"{}", "sent"},
      {"  42 \n", "sent"},
      {"", invalid},
      {" \t", invalid},
      {"{} {}", invalid},
      {"{'a': 1}", invalid},
      {"[1, 2,]", invalid},
      {"{\"a\": 1,}", invalid},
      {nested(127), "sent"},
      {nested(128), invalid},
      {exact, "sent"},
      {exact + " ", too_big},
      {std::string(kMaxInvokePayloadBytes + 1, '{'), too_big},
  };
  // The label is cut to 20 bytes because some payloads are megabytes long.
  for (const auto& c : cases) EXPECT_EQ(verdict(c.payload), c.want) << c.payload.substr(0, 20);
}

TEST(LambdaInvoke, ShownAnswerIsCutAtTheKeptBytes) {
  const std::size_t keep = kShownAnswerBytes;
  // Exactly the kept size is not a truncation; the flag turns true from one byte more.
  Json a = shown_answer(std::string(keep, 'a'), false);
  EXPECT_EQ(a["payload"].get<std::string>().size(), keep);
  EXPECT_FALSE(a["payloadTruncated"].get<bool>());
  a = shown_answer(std::string(keep + 1, 'a'), false);
  EXPECT_EQ(a["payload"].get<std::string>().size(), keep);
  EXPECT_TRUE(a["payloadTruncated"].get<bool>());
  // A two-byte character starting at the last kept byte becomes one U+FFFD.
  a = shown_answer(std::string(keep - 1, 'a') + "\xC3\xA9", false);
  // The input is one byte over, so the cut leaves the lead byte C3 alone, which is not valid
  // UTF-8. Its replacement takes three bytes, so the shown text can be longer than the kept size:
  // keep - 1 + 3 = keep + 2.
  EXPECT_EQ(a["payload"].get<std::string>(), std::string(keep - 1, 'a') + "\xEF\xBF\xBD");
  EXPECT_TRUE(a["payloadTruncated"].get<bool>());
  a = shown_answer("", false);
  EXPECT_EQ(a.dump(), R"({"payload":"","payloadTruncated":false})");
}

TEST(LambdaFunctions, EntryToFunction) {
  struct Case {
    Json configuration;
    std::string want;
  };
  // A function needs both a name and an ARN. Absent optional fields become null, except that
  // architectures becomes an empty array, codeSize becomes 0 and logGroup is built from the name.
  // A description that is present but empty stays "" and does not turn into null. Comparing dumped
  // text also fixes the order of the keys.
  const std::vector<Case> cases = {
      {{{"FunctionArn", "arn:f"}}, "none"},
      {{{"FunctionName", "f"}}, "none"},
      {{{"FunctionName", "f"}, {"FunctionArn", "arn:f"}},
       R"({"name":"f","arn":"arn:f","logGroup":"/aws/lambda/f","runtime":null,"handler":null,"description":null,)"
       R"("memorySize":null,"timeout":null,"lastModified":null,"version":null,"packageType":null,"architectures":[],"codeSize":0})"},
      {{{"FunctionName", "f"}, {"FunctionArn", "arn:f"}, {"LoggingConfig", {{"LogGroup", "/own"}}},
        {"PackageType", "Image"}, {"Architectures", {"arm64", "riscv128"}}, {"CodeSize", 10}, {"Description", ""}},
       R"({"name":"f","arn":"arn:f","logGroup":"/own","runtime":null,"handler":null,"description":"",)"
       R"("memorySize":null,"timeout":null,"lastModified":null,"version":null,"packageType":"Image","architectures":["arm64","riscv128"],"codeSize":10})"},
  };
  for (const auto& c : cases) {
    auto fn = to_lambda_function(c.configuration);
    EXPECT_EQ(fn ? fn->dump() : "none", c.want);
  }
  // An empty configured log group counts as absent, so the name-based default applies.
  EXPECT_EQ((*to_lambda_function({{"FunctionName", "f"}, {"FunctionArn", "a"}, {"LoggingConfig", {{"LogGroup", ""}}}}))["logGroup"],
            "/aws/lambda/f");
}

}  // namespace lambda_invoke_test
