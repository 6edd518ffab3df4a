#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "aws/network_log/json_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::aws {
namespace {

std::size_t document_depth(const nlohmann::json& v) {
  std::size_t deepest = 0;
  if (v.is_structured()) {
    for (const auto& item : v) deepest = std::max(deepest, document_depth(item));
    return deepest + 1;
  }
  return 0;
}

// The preview as a parsed document makes it: nlohmann's reader, redact_json, dump(2).
std::optional<std::string> through_a_document(const std::string& text) {
  nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || document_depth(v) > json::kMaxDepth) return std::nullopt;
  redact_json(v);
  return v.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string nested_members(std::size_t depth, const std::string& inside) {
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += i % 2 ? "[" : "{\"k\":";
  out += inside;
  for (std::size_t i = depth; i-- > 0;) out += i % 2 ? "]" : "}";
  return out;
}

std::string function_listing(std::size_t items) {
  std::string out = "{\"Functions\":[";
  for (std::size_t i = 0; i < items; ++i) {
    if (i) out += ",";
    out += "{\"FunctionName\":\"f-" + std::to_string(i) + "\",\"FunctionArn\":\"arn:aws:lambda:eu-west-1:123456789012:function:f" +
           std::to_string(i) + "\",\"MemorySize\":" + std::to_string(128 << (i % 3)) +
           ",\"Environment\":{\"Variables\":{\"DB_PASSWORD\":\"hunter" + std::to_string(i) +
           "\"}},\"Tags\":{\"team\":\"core\",\"Owner\":\"\\u00e9quipe\"},\"LastModified\":1714564800.5,\"Layers\":[]}";
  }
  return out + "],\"NextMarker\":null}";
}

// Every fixture is written as the document path writes it, byte for byte, or refused where
// nlohmann refuses it.
TEST(JsonPreview, WritesWhatTheDocumentPathWrites) {
  const std::vector<std::string> fixtures = {
      // layout, order, repeated keys
      R"({"b": 1, "a": {"d": [], "c": {}}, "e": [1, [2, []], {"f": null}]})",
      "{}", "[]", "[{}]", "\t{\r\n\"a\" :\n1 }\n", "\xEF\xBB\xBF{\"bom\": true}",
      R"({"b": 1, "a": 2, "b": {"x": 3}})", R"({"token": "x", "token": null})", R"({"z": 1, "Z": 2, "é": 3, "e": 4})",
      // members masked by name, null kept
      R"({"Password": {"a": [1, 2]}, "apiKey": 12, "token": null, "Secrets": [1], "Environment": {"Variables": {"A": "b"}}})",
      // the pair form and objects that are not one
      R"({"Name": "DB_PASSWORD", "Value": "x"})", R"({"key": "api_token", "value": {"a": 1}})",
      R"({"ParameterKey": "DbPassword", "ParameterValue": "s3cr3t", "UsePreviousValue": false})",
      R"({"Name": "DB_PASSWORD", "Value": "x", "a": 1, "b": 2, "c": 3})", R"({"name": "DB_PASSWORD", "value": null})",
      R"({"Name": "plain", "Value": "v"})", R"({"name": 5, "value": "x"})", R"({"NAME": "password", "VALUE": "v"})",
      R"({"name": "x", "Name": "password", "value": "v"})", R"([{"Name": "DB_PASSWORD"}, {"Value": "v"}])",
      // strings: escapes, characters past ASCII, secrets inside values
      R"(["\"\\\/\b\f\n\r\t\u0001\u001f\u007f\u00e9\ud83d\ude00", "é€😀", "\u0000"])",
      R"({"p\u0061ssword": "x", "a\nb": 1, "q\"": "\\"})",
      R"({"Description": "key AKIAIOSFODNN7EXAMPLE here", "url": "postgres://u:pw@h/db", "h": "Bearer abcdefghijklmnop"})",
      R"({"Message": "DB_PASSWORD=hunter2 and é", "Short": "pw=1"})",
      // numbers
      "[0, -0, -0.0, 0.0, 1.50, 1e2, 1E-2, -1.5e+300, 1e-400, 4.9e-324, 2.2250738585072014e-308, 1e15, 1e16, 1e17]",
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[123456789012345678901234567890, 0.0001, 0.00001, 1714564800.5, 3.141592653589793, 100, -7, 1e-7]",
      // other single values
      "\"abc\"", "12", "true", "false", "null", "  [1]  \n",
      // not JSON
      "", "   ", "{", "}", "{\"a\":1,}", "[1,]", "01", "1.", ".5", "-", "+1", "1e400", "-1e400", "[1e999]", "tru",
      "nulll", "[1] x", "{\"a\" 1}", "{1:2}", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"a\x01\"",
      "[\"\xC3\"]", "[\"\xED\xA0\x80\"]", "\xEF\xBB", "\xEF\xBB\xBF", "{\"a\":1}}", "/*c*/1", "[1 2]", "NaN", "[Infinity]",
      "{\"a\":\"b", "[\"\\u12\"]", std::string("[1]\0", 4), std::string("[1] \0x", 6), std::string("[\"a\0\"]", 6),
      std::string("[1,\0 2]", 7), std::string("\0[1]", 4),
      // nesting at the limit and one past it
      nested_members(json::kMaxDepth, "1"), nested_members(json::kMaxDepth + 1, "1"), nested_members(json::kMaxDepth, "{}"),
      nested_members(json::kMaxDepth, "[]"),
      // a listing of a few hundred items
      function_listing(300)};
  for (const auto& text : fixtures) {
    auto expected = through_a_document(text);
    auto got = masked_json_preview(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text.substr(0, 200);
    if (expected) {
      EXPECT_EQ(*got, *expected) << text.substr(0, 200);
    }
  }
}

// A body cut anywhere: each prefix is refused, or written as the document path writes it.
TEST(JsonPreview, EveryCutOfADocument) {
  const std::string text = R"( {"Items": [{"Name": "a\u00e9", "Password": "p", "n": -12.5e1, "ok": true}, [null, 10, "x"]]} )";
  std::size_t shown = 0;
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const std::string cut = text.substr(0, n);
    auto expected = through_a_document(cut);
    auto got = masked_json_preview(cut);
    ASSERT_EQ(got.has_value(), expected.has_value()) << cut;
    if (expected) {
      EXPECT_EQ(*got, *expected) << cut;
      ++shown;
    }
  }
  EXPECT_EQ(shown, 2u);  // the whole document, with and without its trailing blank
}

}  // namespace
}  // namespace calderix::aws
