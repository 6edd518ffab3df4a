#include "core/text/time_text.hpp"

#include <gtest/gtest.h>

namespace calderix {
namespace {

constexpr std::int64_t k2024 = 1704164645000;  // 2024-01-02T03:04:05Z

TEST(TimeText, ReadsIso8601) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> ms;
  };
  const Case cases[] = {
      {"2024-01-02T03:04:05Z", k2024},
      {"2024-01-02t03:04:05z", k2024},
      {"2024-01-02 03:04:05", k2024},
      {"2024-01-02T03:04:05.7891Z", k2024 + 789},
      {"2024-01-02T03:04:05.5+00:00", k2024 + 500},
      {"2024-01-02T05:34:05+02:30", k2024},
      {"2024-01-02T01:04:05-0200", k2024},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-01-02T03:04:05.Z", std::nullopt},
      {"2024-13-02T03:04:05Z", std::nullopt},
      {"2024-01-02T03:04:05+02", std::nullopt},
      {"2024-01-02T03:04:05Z junk", std::nullopt},
      {"24-01-02T03:04:05Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso8601_ms(c.text), c.ms) << c.text;
}

TEST(TimeText, ReadsHttpDatesAndEitherFormThroughParseTime) {
  EXPECT_EQ(parse_http_date_ms("Tue, 02 Jan 2024 03:04:05 GMT"), k2024);
  for (std::string_view bad : {"Tue, 02 Jax 2024 03:04:05 GMT", "Tux, 02 Jan 2024 03:04:05 GMT",
                               "Tue, 02 Jan 2024 03:04:05 CET", "Tue, 2 Jan 2024 03:04:05 GMT"}) {
    EXPECT_EQ(parse_http_date_ms(bad), std::nullopt) << bad;
  }
  std::chrono::system_clock::time_point t;
  for (std::string_view text : {" 2024-01-02T03:04:05Z\n", "Tue, 02 Jan 2024 03:04:05 GMT"}) {
    ASSERT_TRUE(parse_time(text, t)) << text;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count(), k2024);
  }
  EXPECT_FALSE(parse_time("yesterday", t));
}

TEST(TimeText, TimesPastTheClocksRangeAreItsEnds) {
  using Clock = std::chrono::system_clock;
  struct Case {
    std::string_view text;
    Clock::time_point at;
  } cases[] = {
      {"5101-01-01T00:00:00Z", Clock::time_point::max()},
      {"9999-12-31T23:59:59Z", Clock::time_point::max()},
      {"1000-01-01T00:00:00Z", Clock::time_point::min()},
      {"2262-01-01T00:00:00Z", Clock::time_point(std::chrono::milliseconds(9214646400000))},
  };
  for (const auto& c : cases) {
    Clock::time_point t;
    ASSERT_TRUE(parse_time(c.text, t)) << c.text;
    EXPECT_EQ(t, c.at) << c.text;
  }
}

TEST(TimeText, WritesUtcWithAndWithoutMilliseconds) {
  using std::chrono::milliseconds;
  const std::chrono::system_clock::time_point at(milliseconds(k2024 + 78));
  EXPECT_EQ(format_iso8601(at), "2024-01-02T03:04:05Z");
  EXPECT_EQ(format_iso8601(at, true), "2024-01-02T03:04:05.078Z");
  EXPECT_EQ(format_iso8601(std::chrono::system_clock::time_point(milliseconds(-1)), true), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(format_iso8601(std::chrono::system_clock::time_point(milliseconds(951782400000))), "2000-02-29T00:00:00Z");
  // What is written reads back.
  EXPECT_EQ(parse_iso8601_ms(format_iso8601(at, true)), k2024 + 78);
}

}  // namespace
}  // namespace calderix
