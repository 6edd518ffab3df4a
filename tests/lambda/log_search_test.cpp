// The checks of a log search: the pattern with a request ID, the stream selection and the
// newest-first continuation token.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/log_search.hpp"

namespace log_search_test {

using namespace calderix;
using namespace calderix::lambda;

namespace {
// Returns the result of the call or its error text. The "! " prefix keeps a refusal distinct from
// a returned string with the same words. The call arrives as a callable so that it throws inside
// this try.
template <class F>
std::string outcome(F f) {
  try {
    return f();
  } catch (const UserError& e) {
    return std::string("! ") + e.what();
  }
}
}  // namespace

TEST(LogSearch, PatternWithRequestId) {
  const std::string plain_only =
      "! A request ID can only be combined with plain term patterns. Clear the filter pattern or the request ID.";
  std::string two_byte;
  // 513 two-byte characters make 1026 bytes. The refusal expected below shows that the 1024 limit
  // is counted in bytes, since the character count is well under it.
  for (int i = 0; i < 513; ++i) two_byte += "\xC3\xA9";
  struct Case {
    std::string pattern, id, want;
  };
  // Pattern and ID are both trimmed, and the ID is appended as a quoted term. That works only
  // beside plain terms, so JSON patterns, bracket patterns and optional ?terms are refused
  // together with an ID. A tab inside a pattern is allowed, a newline is not.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"  ERROR  ", "", "ERROR"},
      {"", "abc-123", "\"abc-123\""},
      {"ERROR timeout", " abc-123 ", "ERROR timeout \"abc-123\""},
      {"{ $.level = \"x\" }", "abc", plain_only},
      {"[ip, user]", "abc", plain_only},
      {"ERROR ?WARN", "abc", plain_only},
      {"ERROR", "abc_1", "! Request IDs contain only letters, digits and hyphens."},
      {"ERROR", std::string(65, 'a'), "! Request IDs contain only letters, digits and hyphens."},
      {std::string(1024, 'p'), "", std::string(1024, 'p')},
      {two_byte, "", "! Filter patterns are limited to 1024 characters."},
      {"a\tb", "", "a\tb"},
      {"a\nb", "", "! Filter patterns cannot contain control characters."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] { return build_search_pattern(c.pattern, c.id); }), c.want) << c.pattern << "/" << c.id;
  }
}

TEST(LogSearch, StreamSelection) {
  using Names = std::optional<std::vector<std::string>>;
  // Shows which selection survived the checks, as names/prefix with "-" for an unset part.
  auto verdict = [](Names names, std::optional<std::string> prefix) {
    return outcome([&] {
      auto s = check_stream_selection(names, prefix);
      return std::string(s.names ? "names" : "-") + "/" + (s.prefix ? *s.prefix : "-");
    });
  };
  const std::string hundred = "! Search up to 100 valid log stream names.";
  EXPECT_EQ(verdict(Names{{"a"}}, std::string("p")), "! Search by log stream names or by a stream prefix, not both.");
  // An empty name list counts as no selection, so it does not conflict with the prefix. An empty
  // prefix is treated the same way two cases below.
  EXPECT_EQ(verdict(Names{std::vector<std::string>{}}, std::string("p")), "-/p");
  EXPECT_EQ(verdict(std::nullopt, std::string("a:b")), "! Stream prefixes cannot contain : or * characters.");
  EXPECT_EQ(verdict(Names{std::vector<std::string>(100, "s")}, std::string()), "names/-");
  // 100 names are accepted and 101 refused. A single invalid name refuses the whole list with the
  // same message.
  EXPECT_EQ(verdict(Names{std::vector<std::string>(101, "s")}, std::nullopt), hundred);
  EXPECT_EQ(verdict(Names{{"ok", "a*b"}}, std::nullopt), hundred);
  EXPECT_EQ(verdict(std::nullopt, std::nullopt), "-/-");
}

TEST(LogSearch, NewestFirstTokens) {
  const std::int64_t s = 1'000'000, e = 2'000'000;
  // Writes the parsed token as cursor/window/inner token, with "-" when there is no inner token.
  auto verdict = [&](const std::string& token) {
    return outcome([&] {
      auto t = parse_newest_first_token(token, s, e);
      return std::to_string(t.cursor) + "/" + std::to_string(t.window) + "/" + t.window_token.value_or("-");
    });
  };
  const std::string bad = "! The search continuation token is not valid. Run the search again.";
  struct Case {
    std::string token, want;
  };
  // The cursor may equal either end of the searched range but not pass it, and the window is at
  // least 1000. A plus sign and leading zeros are tolerated. The optional third part is hex, so
  // 746f6b reads as "tok"; if its colon is present, the part must not be empty.
  const std::vector<Case> cases = {
      {"nf1:1500000:1000", "1500000/1000/-"},
      {"nf1:+001500000:0002000", "1500000/2000/-"},
      {"nf1:1000000:1000", "1000000/1000/-"},
      {"nf1:2000000:1000", "2000000/1000/-"},
      {"nf1:999999:1000", bad},
      {"nf1:2000001:1000", bad},
      {"nf1:1500000:999", bad},
      {"nf1:1500000", bad},
      {"nf1:", bad},
      {"nf2:1500000:1000", bad},
      {"nf1:15e5:1000", bad},
      {"nf1:1500000:1000:", bad},
      {"nf1:1500000:1000:zz", bad},
      {"nf1:1500000:1000:746f6b", "1500000/1000/tok"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.token), c.want) << c.token;
  // Hex keeps a colon inside the inner token from being read as a separator: "a:b" becomes 613a62.
  EXPECT_EQ(newest_first_token_text({1500000, 1000, std::string("a:b")}), "nf1:1500000:1000:613a62");
  // Without an inner token the last colon is left out too, because the parser refuses a trailing
  // one.
  EXPECT_EQ(newest_first_token_text({1500000, 2000, std::nullopt}), "nf1:1500000:2000");
}

}  // namespace log_search_test
