/*
 * Tables of literal bytes pin two pure text helpers: the UTF-8 check must give the offset and
 * length of the first bad sequence, and the download header must carry the file name twice, quoted
 * and percent-encoded.
 */
#include "s3/s3_objects.hpp"

#include <gtest/gtest.h>

namespace s3_objects_test {

using namespace calderix::s3;

TEST(S3Objects, Utf8ProblemNamesTheFirstBadSequence) {
  EXPECT_FALSE(utf8_problem(""));
  EXPECT_FALSE(utf8_problem("\xEF\xBB\xBFplain \xC3\xA9"));
  // E2 82 still waits for a third byte: at the end of the text it is incomplete, but followed by x
  // it is invalid.
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"hello\xE9t", "invalid utf-8 sequence of 1 bytes from index 5"},
      {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"ab\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 2"},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  // A case wrongly accepted compares as "valid", so the failure stays readable.
  for (const auto& c : cases) EXPECT_EQ(utf8_problem(c.bytes).value_or("valid"), c.text) << c.bytes;
}

TEST(S3Objects, DispositionQuotesTheFileNameSafely) {
  const struct {
    const char* name;
    const char* disposition;
  } cases[] = {
      {"summary.csv", "attachment; filename=\"summary.csv\"; filename*=UTF-8''summary.csv"},
      {"", "attachment; filename=\"\"; filename*=UTF-8''"},
      {"a\"b\\c.txt", "attachment; filename=\"a\\\"b\\\\c.txt\"; filename*=UTF-8''a%22b%5Cc.txt"},
      {"r\xC3\xA9sum\xC3\xA9.pdf", "attachment; filename=\"r\xC3\xA9sum\xC3\xA9.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(attachment_disposition(c.name), c.disposition) << c.name;
}

}  // namespace s3_objects_test
