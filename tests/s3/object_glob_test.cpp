#include "s3/object_glob.hpp"

#include <gtest/gtest.h>

using calderix::s3::expand_braces;
using calderix::s3::kMaxGlobAlternatives;
using calderix::s3::ObjectGlob;
using calderix::s3::glob_literal_prefix;
using calderix::s3::match_object_glob;

TEST(ObjectGlob, BracesExpandWithoutNesting) {
  const struct {
    const char* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"logs/{a,b}/x", {"logs/a/x", "logs/b/x"}},
      {"{x,y}{1,2}", {"x1", "x2", "y1", "y2"}},
      {"{a,{b,c}}", {"a}", "b", "c}"}},
      {"a{b", {"a{b"}},
      {"a}b{c", {"a}b{c"}},
      {"x{}", {"x"}},
      {"x{a,}", {"xa", "x"}},
      {"plain", {"plain"}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_braces(c.pattern), c.expected) << c.pattern;
}

// Groups multiply: 22 groups of two would stand for four million patterns. Up to the bound a
// pattern still matches; past it the pattern is refused, after work bounded by the limit.
TEST(ObjectGlob, BraceGroupsPastTheBoundAreRefused) {
  std::string ten, twenty_two;
  for (int i = 0; i < 10; ++i) ten += "{a,b}";
  for (int i = 0; i < 22; ++i) twenty_two += "{a,b}";
  ASSERT_EQ(std::size_t{1} << 10, kMaxGlobAlternatives);
  const auto bounded = ObjectGlob::compile(ten);
  ASSERT_TRUE(bounded);
  EXPECT_TRUE(bounded->matches("abababbbba"));
  EXPECT_FALSE(bounded->matches("abababbbbc"));
  EXPECT_FALSE(ObjectGlob::compile(ten + "{a,b}"));
  EXPECT_FALSE(ObjectGlob::compile(twenty_two));
  EXPECT_FALSE(expand_braces(twenty_two));
  EXPECT_FALSE(match_object_glob(twenty_two, std::string(22, 'a')));
}

TEST(ObjectGlob, StarStaysWithinOneSegmentAndCaseCounts) {
  const struct {
    const char* pattern;
    const char* key;
    bool match;
  } cases[] = {
      {"logs/*.gz", "logs/a.gz", true},
      {"logs/*.gz", "logs/2024/a.gz", false},
      {"logs/*.gz", "logs/A.GZ", false},
      {"logs/*.gz", "logs/.gz", true},
      {"logs/{2023,2024}/*.csv", "logs/2023/x.csv", true},
      {"logs/{2023,2024}/*.csv", "logs/2024/y.csv", true},
      {"logs/{2023,2024}/*.csv", "logs/2025/y.csv", false},
      {"a/b.txt", "a/b.txt", true},
      {"a/b.txt", "a/b.txt.bak", false},
      {"logs/*/", "logs/2024/", true},
      {"logs/**", "logs/a", true},
      {"logs/**", "logs/a/b", false},
      {"*", "", true},
      {"", "", true},
      {"a", "", false},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      {"a{b", "a{b", true},
      {"*x*", "a/axb", false},
      {"*x*", "axb", true},
      {"{a,{b,c}}", "b", true},
      {"{a,{b,c}}", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(match_object_glob(c.pattern, c.key), c.match) << c.pattern << " " << c.key;
}

TEST(ObjectGlob, LiteralPrefixEndsAtTheFirstWildcard) {
  EXPECT_EQ(glob_literal_prefix("logs/*.gz"), "logs/");
  EXPECT_EQ(glob_literal_prefix("logs/{2023,2024}/*.csv"), "logs/");
  EXPECT_EQ(glob_literal_prefix("a/b.txt"), "a/b.txt");
  EXPECT_EQ(glob_literal_prefix("*.gz"), "");
}
