/*
 * Fixes the texts that widgets show for numbers, units, byte counts and times. Each table pairs an
 * input with its exact text, and the rows sit mostly at the edges where rounding, a suffix or a
 * wording changes. Clock readings are passed in as arguments, so the relative times need no real
 * clock.
 */
#include "widgets/core/value_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "widgets/core/time_text.hpp"

namespace calderix::widgets {
namespace {

TEST(ValueFormat, Compact) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},           {7, "7"},           {42.0, "42"},         {3.14159, "3.1"},     {0.123, "0.12"},
      {0.004, "0.00"},    {-0.5, "-0.50"},    {99.96, "100.0"},     {123.4, "123"},       {9999, "9999"},
      {12345, "12.3K"},   {-12345, "-12.3K"}, {999999, "1000.0K"},  {150.5, "150"},       {1234567, "1.2M"},
      {2.5e9, "2.5B"},    {std::nan(""), "nan"}, {-7, "-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(c.value), c.text) << c.value;
}

// Byte units are scaled to bytes first, and fractions of a byte are dropped, so 0.9 gives "0
// bytes". Here rounding does carry into the next unit: 999999 bytes would be 1000 kB and becomes
// "1 MB". 1e10 gigabytes is 1e19 bytes, above the 64-bit limit of about 9.2e18, so it falls back
// to the compact number followed by the unit name.
TEST(ValueFormat, WithUnits) {
  using U = std::optional<std::string>;
  struct Case {
    double value;
    U unit;
    const char* text;
  } cases[] = {
      {42.5, "Percent", "42.5%"},
      {0.5, "Percent", "0.50%"},
      {250, "Milliseconds", "250 ms"},
      {1500, "Milliseconds", "1500 ms"},
      {12, "Microseconds", "12 \u00b5s"},
      {1.5, "Seconds", "1.5 s"},
      {12345, "Count/Second", "12.3K/s"},
      {3, "Count", "3"},
      {3, "None", "3"},
      {3, std::nullopt, "3"},
      {12345, "Kilobytes/Second", "12.3K Kilobytes/Second"},
      {2500, "Bits/Second", "2500 Bits/Second"},
      {1.5, "Kilobytes", "1.5 kB"},
      {0.9, "Bytes", "0 bytes"},
      {1, "Bytes", "1 byte"},
      {999, "Bytes", "999 bytes"},
      {123456, "Bytes", "123 kB"},
      {1, "Megabytes", "1 MB"},
      {999999, "Bytes", "1 MB"},
      {2.5, "Gigabytes", "2.5 GB"},
      {-1500, "Bytes", "-1.5 kB"},
      {1500, "Bytes/Second", "1.5 kB/s"},
      {3, "bytes", "3 bytes"},
      // A byte count that is not finite or beyond 64 bits takes the general row.
      {1e10, "Gigabytes", "10.0B Gigabytes"},
      {std::numeric_limits<double>::infinity(), "Bytes", "infB Bytes"},
      {std::nan(""), "Bytes/Second", "nan Bytes/Second"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_value(c.value, c.unit), c.text) << c.value << " " << c.unit.value_or("-");
  // The smallest 64-bit value has no positive counterpart, so its size cannot be found by simply
  // negating it.
  EXPECT_EQ(byte_count_text(std::numeric_limits<std::int64_t>::min()), "-9.2 EB");
  EXPECT_EQ(byte_count_text(std::numeric_limits<std::int64_t>::max()), "9.2 EB");
}

// Times are rounded down: 59.9 seconds is still "just now", and one millisecond short of an hour
// is 59 minutes. A time in the future, here two minutes ahead, also reads "just now".
TEST(TimeText, Relative) {
  constexpr Millis now = 1'768'478'400'000;
  struct Case {
    Millis ago_ms;
    const char* text;
  } cases[] = {
      {0, "just now"},          {59'900, "just now"},      {60'000, "1 min ago"},  {300'000, "5 min ago"},
      {-120'000, "just now"},   {3'599'999, "59 min ago"}, {10'800'000, "3 hr ago"}, {86'400'000, "1 day ago"},
      {172'800'000, "2 days ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative(now - c.ago_ms, now), c.text) << c.ago_ms;
  // The largest time against the smallest clock would overflow a plain subtraction; it must still
  // be treated as a time in the future.
  EXPECT_EQ(relative(std::numeric_limits<Millis>::max(), std::numeric_limits<Millis>::min()), "just now");
}

// The time zone is set to UTC and reloaded first, so the expected text does not depend on the
// machine's own zone.
TEST(TimeText, TimeOfDayIsHoursAndMinutes) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2026-01-15 12:00 UTC, one hour and five minutes later.
  EXPECT_EQ(time_of_day(1'768'478'400'000 + 3'600'000 + 5 * 60'000), "13:05");
}

}  // namespace
}  // namespace calderix::widgets
