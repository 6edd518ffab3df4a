#include "core/text/string_set_search.hpp"

#include <gtest/gtest.h>

#include <random>

namespace calderix {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Every occurrence of every string, found one string and one place at a time, then merged
// where occurrences overlap or touch: what the automaton must answer.
Spans naive_covered(std::string_view text, const std::vector<std::string>& strings) {
  std::vector<bool> inside(text.size() + 1, false);
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (const auto& s : strings) {
    if (s.empty()) continue;
    for (std::size_t at = text.find(s); at != std::string_view::npos; at = text.find(s, at + 1))
      found.emplace_back(at, at + s.size());
  }
  std::sort(found.begin(), found.end());
  Spans merged;
  for (const auto& [b, e] : found) {
    if (!merged.empty() && b <= merged.back().second) merged.back().second = std::max(merged.back().second, e);
    else merged.emplace_back(b, e);
  }
  return merged;
}

TEST(StringSetSearch, FindsWhatSearchingOneStringAtATimeFinds) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> strings;
    Spans want;
  } cases[] = {
      {"none", "nothing here", {"absent"}, {}},
      {"one", "a secret b", {"secret"}, {{2, 8}}},
      {"substring of another, same start", "xsecret123 secret", {"secret", "secret123"}, {{1, 10}, {11, 17}}},
      {"substring of another, inside it", "ab123456cd", {"123456", "ab123456cd"}, {{0, 10}}},
      {"substring at the end", "zz-abcdef-zz", {"abcdef", "cdef"}, {{3, 9}}},
      {"overlapping", "xxabghijklmnopqr", {"ghijklmnop", "abghij"}, {{2, 14}}},
      {"touching", "aaaaaabbbbbb", {"aaaaaa", "bbbbbb"}, {{0, 12}}},
      {"apart by one", "aaaaaa-bbbbbb", {"aaaaaa", "bbbbbb"}, {{0, 6}, {7, 13}}},
      {"repeated letter", "aaaaaaaaa", {"aaaa"}, {{0, 9}}},
      {"failure link into a match", "abcdex", {"bcd", "abcdef"}, {{1, 4}}},
      {"shared prefixes", "vAAAAAA1 vAAAAAA2 vAAAAAA", {"vAAAAAA1", "vAAAAAA2", "vAAAAAA3"}, {{0, 8}, {9, 17}}},
      {"unicode", "clé: \u00e9t\u00e9\u2603\u00e9t\u00e9 \U0001F511k",
       {"\u00e9t\u00e9\u2603", "\u2603\u00e9t\u00e9", "\U0001F511"},
       {{6, 19}, {20, 24}}},
      {"bytes across character boundaries, as memcmp", "\u00e9\u00e9\u00e9", {"\xA9\xC3\xA9"}, {{1, 6}}},
      {"empty and repeated strings", "a secret", {"", "secret", "secret"}, {{2, 8}}},
      {"whole text", "secret", {"secret"}, {{0, 6}}},
  };
  for (const auto& c : cases) {
    for (std::size_t table : {std::size_t{8} << 20, std::size_t{1}}) {  // full rows, and the root alone
      StringSetSearch search(c.strings, table);
      EXPECT_EQ(search.covered(c.text), c.want) << c.name << ", table " << table;
      EXPECT_EQ(naive_covered(c.text, c.strings), c.want) << c.name << " (the reference)";
    }
  }
}

// Small alphabets make overlaps, shared prefixes and containment common.
TEST(StringSetSearch, AgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const auto word = [&](std::size_t max) {
      std::string s;
      const std::size_t n = 1 + rng() % max;
      for (std::size_t i = 0; i < n; ++i) s += static_cast<char>("ab\xC3\xA9" "c"[rng() % 5]);
      return s;
    };
    std::vector<std::string> strings;
    for (std::size_t i = 0, n = 1 + rng() % 12; i < n; ++i) strings.push_back(word(6));
    const std::string text = word(200);
    const std::size_t table = std::size_t{1} << (rng() % 14);
    EXPECT_EQ(StringSetSearch(strings, table).covered(text), naive_covered(text, strings)) << text;
  }
}

// Strings of four bytes or more let the scan pass over places no string begins without a step
// of the automaton; one start byte shared by all lets it jump to the next such byte. Neither may lose an
// occurrence, also one that begins inside another's partial match or ends the text.
TEST(StringSetSearch, AgreesWithTheReferenceWhereItSkipsAhead) {
  std::mt19937 rng(11);
  std::vector<std::pair<std::size_t, std::size_t>> reused = {{99, 100}};
  for (int round = 0; round < 400; ++round) {
    const bool shared_start = round % 2 == 0;
    const auto word = [&](std::size_t min, std::size_t max) {
      std::string s = shared_start ? "v" : "";
      const std::size_t n = min + rng() % (max - min + 1);
      while (s.size() < n) s += "abvc"[rng() % 4];
      return s;
    };
    std::vector<std::string> strings;
    for (std::size_t i = 0, n = 1 + rng() % 20; i < n; ++i) strings.push_back(word(4, 9));
    std::string text = word(1, 300);
    if (round % 3 == 0) text += strings[0];  // an occurrence that ends the text
    const StringSetSearch search(strings, std::size_t{1} << (rng() % 14));
    search.covered(text, reused);
    EXPECT_EQ(reused, naive_covered(text, strings)) << text;
  }
}

// Long strings that part early are compared with the text whole past their parting; a text
// made of their pieces, cut and changed near their ends, leaves each somewhere along its tail.
TEST(StringSetSearch, AgreesWithTheReferenceWhereTheTextLeavesALongTail) {
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    const auto word = [&](std::size_t n) {
      std::string s;
      while (s.size() < n) s += static_cast<char>('a' + rng() % 26);
      return s;
    };
    std::vector<std::string> strings;
    for (std::size_t i = 0, n = 1 + rng() % 8; i < n; ++i) strings.push_back(word(10 + rng() % 30));
    if (round % 4 == 0) strings.push_back(strings[0].substr(0, strings[0].size() / 2));  // a prefix of another
    std::string text;
    for (std::size_t i = 0, n = rng() % 10; i < n; ++i) {
      std::string piece = strings[rng() % strings.size()];
      if (rng() % 2) piece.resize(rng() % piece.size());                     // cut short
      else if (rng() % 2) piece[piece.size() - 1 - rng() % 3] = '!';         // changed near its end
      text += piece + (rng() % 3 ? word(rng() % 4) : "");
    }
    const StringSetSearch search(strings, std::size_t{1} << (rng() % 14));
    EXPECT_EQ(search.covered(text), naive_covered(text, strings)) << text;
  }
}

TEST(StringSetSearch, NoStringsFindNothing) {
  EXPECT_TRUE(StringSetSearch().empty());
  EXPECT_TRUE(StringSetSearch({"", ""}).empty());
  EXPECT_EQ(StringSetSearch({""}).covered("abc"), Spans{});
}

}  // namespace
}  // namespace calderix
