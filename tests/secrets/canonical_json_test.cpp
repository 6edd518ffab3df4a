/*
 * Holds the canonical JSON text to exact strings, from single numbers and strings up to whole
 * documents. Numbers become plain decimals without an exponent, and compact_json writes them that
 * way between sorted members. A number whose exponent is too large makes canonical_number_text and
 * compact_json throw, while canonical_number_fits and find_unwritable_number tell the same without
 * throwing.
 */
#include "secrets/canonical_json.hpp"

#include <gtest/gtest.h>

#include "core/json/json_document.hpp"

namespace calderix::secrets {
namespace {

TEST(CanonicalNumber, PlainDecimalText) {
  // The exponent only moves the decimal point, then needless zeros go: 12.34e-3 has its point
  // moved three places left and becomes 0.01234. The sign of a negative zero stays, and the
  // twenty-digit integer must keep digits that a double would lose.
  const std::pair<const char*, const char*> cases[] = {
      {"1.50", "1.5"},   {"100", "100"},        {"1e2", "100"},      {"2.5E+2", "250"},   {"12.34e-3", "0.01234"},
      {"1e-7", "0.0000001"}, {"0.000", "0"},    {"-0.0", "-0"},      {"10.010", "10.01"}, {"1.0", "1"},
      {"10e-1", "1"},    {"-0", "-0"},          {"0", "0"},          {"-12.5e1", "-125"}, {"007", "7"},
      {"123.456e1", "1234.56"}, {"5e-1", "0.5"}, {"12345678901234567890", "12345678901234567890"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(canonical_number_text(in), want) << in;
  EXPECT_EQ(canonical_number_text("1e400"), "1" + std::string(400, '0'));
}

TEST(CanonicalNumber, RefusesExponentsItCannotWrite) {
  // Beyond 64 bits, or asking for more zeros than a document may hold: refused, never read as 0.
  for (const char* in : {"1e99999999999999999999", "1e-99999999999999999999", "1e9223372036854775807",
                         "1e-9223372036854775808", "1e5000", "1e-5000", "-3.5e100000"}) {
    EXPECT_FALSE(canonical_number_fits(in)) << in;
    EXPECT_THROW(canonical_number_text(in), NumberOutOfRange) << in;
  }
  // Zero is zero whatever its exponent asks for.
  EXPECT_EQ(canonical_number_text("0e99999"), "0");
  // The edge for a positive exponent on the digit 1: 4096 is accepted, 4097 is not.
  EXPECT_TRUE(canonical_number_fits("1e4096"));
  EXPECT_FALSE(canonical_number_fits("1e4097"));
}

TEST(CanonicalJson, StringsAreEscapedTheSameWayEveryTime) {
  // Besides what JSON demands, the characters <, >, & and U+2028 and U+2029 are escaped, while DEL
  // and U+0085 pass unchanged. The last row, U+2026, shares its first two bytes with U+2028, so
  // the third byte has to be looked at.
  const std::pair<std::string, std::string> cases[] = {
      {"a\tb\x0B&", R"("a\tb\u000b\u0026")"},
      {"\"\\", R"("\"\\")"},
      {"\b\f\n\r\x01\x1f", R"("\b\f\n\r\u0001\u001f")"},
      {"<>", R"("\u003c\u003e")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\x7F\xC2\x85 \xC3\xA9", "\"\x7F\xC2\x85 \xC3\xA9\""},
      {"\xE2\x80\xA6", "\"\xE2\x80\xA6\""},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    write_json_string(in, out);
    EXPECT_EQ(out, want);
  }
}

TEST(CanonicalJson, CompactTextSortsMembersByBytes) {
  // Order goes by byte value: "B" (42 hex) before "a" (61), "a" before the longer "ab", and "z"
  // (7A) before "é", which starts with C3. Arrays keep their order, but objects inside them are
  // sorted.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {R"({"b": 1, "a": 2})", R"({"a":2,"b":1})"},
      {R"({"ab": 1, "a": 2, "B": 3})", R"({"B":3,"a":2,"ab":1})"},
      {R"({"é": 1, "z": 2})", R"({"z":2,"é":1})"},
      {R"([ 1.0, 10e-1, true, null, "x" ])", R"([1,1,true,null,"x"])"},
      {R"({"n": {"y": [ {"b":false,"a":-0} ]}})", R"({"n":{"y":[{"a":-0,"b":false}]}})"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(compact_json(json::parse_json_document(in)), want) << in;
}

TEST(CanonicalJson, FindsTheNumberItCannotWrite) {
  // The document is kept in a variable because the pointer found below is read after the search
  // returns.
  auto doc = json::parse_json_document(R"({"a": [1, 2], "b": {"c": 1e99999999999999999999}})");
  const auto* bad = find_unwritable_number(doc);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->text, "1e99999999999999999999");
  EXPECT_THROW(compact_json(doc), NumberOutOfRange);
  EXPECT_EQ(find_unwritable_number(json::parse_json_document(R"({"a": 1e300})")), nullptr);
}

}  // namespace
}  // namespace calderix::secrets
