/*
 * Checks how one access-log line is split into fields and parsed into an entry, and how requests
 * and client addresses are taken apart. The tests build a typical line, replace chosen positions,
 * and pass it through a LineSplitter to parse_log_entry, which gives an entry or nothing. Tables
 * of inputs fix which odd values refuse the whole line and which merely leave a field unset. A
 * seeded random run then compares processing times bit for bit with std::from_chars. One splitter
 * serves many lines in a row, so each split has to start afresh.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <cstring>
#include <random>

#include "alb/log_entry.hpp"

namespace log_entry_test {

using namespace calderix::alb;

namespace {

// A published-format line with the given fields at the given positions; the rest typical.
std::string line_with(std::initializer_list<std::pair<int, std::string>> changes, int count = 29) {
  // Positions count from zero: 1 is the time, 3 the client, 5 to 7 the processing times, 8 and 9
  // the statuses, 10 and 11 the byte counts, 12 the request. Text goes in raw, so a replacement
  // containing spaces must bring its own quotes.
  std::vector<std::string> f = {
      "https", "2024-05-01T12:00:00.123456Z", "app/web/50dc6c495c0c9188", "10.0.0.7:52000", "10.0.1.9:8080",
      "0.001", "0.020", "0.000", "200", "200", "120", "4500", "\"GET https://shop.example.com:443/cart?id=7 HTTP/1.1\"",
      "\"curl/8.0\"", "ECDHE-RSA-AES128-GCM-SHA256", "TLSv1.2",
      "arn:aws:elasticloadbalancing:eu-west-1:123456789012:targetgroup/web-tg/73e2d6bc24d8a067", "\"Root=1-abc\"",
      "\"shop.example.com\"", "\"arn:aws:acm:eu-west-1:123456789012:certificate/x\"", "0", "2024-05-01T11:59:59.999Z",
      "\"forward\"", "\"-\"", "\"-\"", "\"10.0.1.9:8080\"", "\"200\"", "\"-\"", "\"-\""};
  // Cutting or padding comes before the changes, so a changed position must be below count.
  f.resize(static_cast<std::size_t>(count), "-");
  for (const auto& [i, text] : changes) f[static_cast<std::size_t>(i)] = text;
  std::string out;
  for (const auto& s : f) out += (out.empty() ? "" : " ") + s;
  return out;
}

}  // namespace

TEST(AlbLine, SplitsQuotedAndEscapedFields) {
  // Runs of spaces separate once, a backslash yields the character after it (\n becomes n), an
  // unclosed quote runs to the end of the line, and a lone final backslash is dropped. A quoted
  // empty string is still a field.
  const struct {
    std::string line;
    std::vector<std::string> fields;
  } cases[] = {
      {"  a  b ", {"a", "b"}},
      {R"(a "b c" d)", {"a", "b c", "d"}},
      {R"("say \"hi\"" x)", {"say \"hi\"", "x"}},
      {R"("a\\b\n")", {"a\\bn"}},
      {R"(x "never closed and more)", {"x", "never closed and more"}},
      {R"(x "ends in a backslash\)", {"x", "ends in a backslash"}},
      {R"(x "a\"b and \)", {"x", "a\"b and "}},
      {R"("" y)", {"", "y"}},
      {"   ", {}},
  };
  LineSplitter splitter;
  for (const auto& c : cases) {
    const auto& got = splitter.split(c.line);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.fields) << c.line;
  }
}

TEST(AlbLine, ParsesOrRejectsEntries) {
  LineSplitter splitter;
  auto parse = [&](const std::string& line) { return parse_log_entry(splitter.split(line)); };

  // The line is a temporary that ends with this statement; the checks on e below read just its
  // numbers.
  auto e = parse(line_with({}));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->time, 1714564800123);  // the fraction cut, not rounded
  EXPECT_EQ(e->elb_status, 200);
  EXPECT_EQ(e->sent_bytes, 4500u);
  // 0.001 + 0.020 + 0.000 seconds make 21 ms.
  EXPECT_DOUBLE_EQ(e->total_ms(), 21);

  // Twelve fields fail and thirteen pass, so the request at position 12 is the last one required.
  // A time of "-" or -1 is accepted as unknown, while text that is no finite number refuses the
  // line.
  const struct {
    std::string line;
    bool parsed;
  } cases[] = {
      {line_with({}, 12), false},
      {line_with({}, 13), true},
      {line_with({{1, "2024-05-01T12:00:00"}}), false},          // no offset
      {line_with({{1, "2024-05-01T14:00:00.5+02:00"}}), true},
      {line_with({{1, "yesterday"}}), false},
      {line_with({{5, "-"}}), true},
      {line_with({{6, "-1"}}), true},
      {line_with({{7, "NaN"}}), false},
      {line_with({{7, "inf"}}), false},
      {line_with({{5, "fast"}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.line).has_value(), c.parsed) << c.line;

  EXPECT_EQ(parse(line_with({{1, "2024-05-01T14:00:00.5+02:00"}}))->time, 1714564800500);
  // A status out of range or "-" is left unset, a byte count of "-" becomes 0, and one unknown
  // time is enough to take away the latency; the entry survives all of it.
  auto odd = parse(line_with({{8, "70000"}, {9, "-"}, {10, "-"}, {11, "+12"}, {6, "-1"}}));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->elb_status);
  EXPECT_FALSE(odd->target_status);
  EXPECT_EQ(odd->received_bytes, 0u);
  EXPECT_EQ(odd->sent_bytes, 12u);
  EXPECT_FALSE(odd->has_latency());
  // A position past the end of a short line reads as empty.
  EXPECT_EQ(parse(line_with({}, 13))->field(20), "");
}

TEST(AlbLine, RequestsAndClients) {
  const struct {
    const char* request;
    const char* method;
    const char* target;
  } requests[] = {
      {"GET /cart?id=7 HTTP/1.1", "GET", "/cart?id=7"},
      {"- - -", "-", "-"},
      {"-", "-", "-"},
      {"  POST /a b  ", "POST", "/a b"},
      {"GET /x HTT", "GET", "/x HTT"},
  };
  for (const auto& r : requests) {
    auto parts = split_request(r.request);
    EXPECT_EQ(parts.method, r.method) << r.request;
    EXPECT_EQ(parts.target, r.target) << r.request;
  }
  EXPECT_EQ(client_address("10.0.0.7:52000"), "10.0.0.7");
  EXPECT_EQ(client_address("[2001:db8::7]:443"), "2001:db8::7");
  EXPECT_EQ(client_address("host"), "host");
  EXPECT_EQ(client_address("host:"), "host");
  // Only a numeric or empty port is cut off, so "a:b" stays whole.
  EXPECT_EQ(client_address("a:b"), "a:b");
}

// Processing times read as from_chars reads them, to the last bit: plain digits with a point take
// a shorter way, everything else the library's.
TEST(AlbLine, ProcessingTimesReadAsFromChars) {
  LineSplitter splitter;
  auto read = [&](const std::string& text) {
    auto e = parse_log_entry(splitter.split(line_with({{5, text}})));
    return e ? std::optional<double>(e->request_time) : std::nullopt;
  };
  // from_chars takes no leading plus, so one is removed first. It must also consume the whole
  // text: "1..2" stops after "1." and counts as refused.
  auto expected = [](std::string text) -> std::optional<double> {
    if (text == "-") return -1;
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(v)) return std::nullopt;
    return v;
  };
  auto same = [](std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return !a && !b;
    // Comparing bytes catches a difference in the last bit, and also the sign of zero, which ==
    // would let pass.
    return std::memcmp(&*a, &*b, sizeof(double)) == 0;
  };
  const char* fixed[] = {"0.004", "0.000", "1.5", "+0.25", "-1", "-0.5", "0.1", "0.7", "123456789012345",
                         "1234567890123456", "0.123456789012345", "0.1234567890123456", "5.", ".5", "1e3", "0x1",
                         "00000000000000000001", "9.999999999999999", "1..2", "+", "-", "3.14159265358979"};
  for (const char* text : fixed) EXPECT_TRUE(same(read(text), expected(text))) << text;
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    std::string text;
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
    // About three in four texts get a point, at either end too: "7" can become "7." or ".7".
    if (random() % 4 != 0) text.insert(random() % text.size() + (random() % 8 == 0 ? 0 : 1), ".");
    ASSERT_TRUE(same(read(text), expected(text))) << text;
  }
}

}  // namespace log_entry_test
