/*
 * Converts calendar fields to milliseconds since 1970-01-01 UTC and back by integer arithmetic
 * alone, without time zone or locale data. Both text parsers check fixed punctuation and digit
 * positions first, then field ranges, and finish in epoch_ms. parse_time tries the ISO form before
 * the HTTP form and fits the result into the range of the system clock, while format_iso8601 goes
 * the other way through civil_from_days. No state is kept between calls, and text that does not
 * fit gives none or false, not an exception.
 */
#include "core/text/time_text.hpp"

#include <array>
#include <fmt/format.h>

#include "core/text/ascii.hpp"

namespace calderix {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day is the last day of its year: 2024-02-29 counts as
  // part of 2023.
  y -= m <= 2;
  // Calendar days repeat every 400 years. Division truncates toward zero, so negative years are
  // shifted first: y = -1 gives era -1 and yoe 399, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: 0 for 1 March, 31 for 1 April, 306 for 1 January. The -3 is added in
  // unsigned arithmetic and wraps to the right month index.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For 1970-01-01
  // itself: era 4, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The date of a day count since 1970-01-01.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. Without the last term the final day of an era,
  // doe 146096, would come out as year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March start: January and February belong to the next calendar year.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Reads exactly n ASCII digits, so signs and blanks fail. The length is tested before any
// character is read, and out is written only on success.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// Hour, minute and second need no lower bound because digits() cannot produce a negative number.
// Second 60 admits a leap second, which epoch_ms turns into the first second of the next minute.
bool valid_fields(int month, int day, int hour, int minute, int second) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

// The 64-bit day count makes the whole sum 64-bit. 1970-01-02 00:00:01 gives (86400 + 1) * 1000 =
// 86401000.
std::int64_t epoch_ms(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return (days * 86400 + hour * 3600 + minute * 60 + second) * 1000;
}

// Order matters: parse_http_date_ms takes the index plus one as the month number.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

}  // namespace

std::optional<std::int64_t> parse_iso8601_ms(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The length test stands before the first direct index, so positions up to 18 exist when they
  // are read. The fields are used only once every digits() call has succeeded.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (!valid_fields(month, day, hour, minute, second)) return std::nullopt;
  std::size_t pos = 19;
  std::int64_t millis = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int taken = 0;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Only three digits count, but the rest are still consumed so that the end-of-text check
      // passes: ".1239" gives 123, and ".5" is padded below to 500.
      if (taken < 3) {
        millis = millis * 10 + (s[pos] - '0');
        ++taken;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    while (taken < 3) {
      millis *= 10;
      ++taken;
    }
  }
  std::int64_t offset_seconds = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
    std::size_t mpos = pos + 3;
    if (mpos < s.size() && s[mpos] == ':') ++mpos;
    if (!digits(s, mpos, 2, om)) return std::nullopt;
    // An offset says how far local time is ahead of UTC, so it is subtracted at the end:
    // 12:00+02:00 becomes 10:00 UTC.
    offset_seconds = sign * (oh * 3600 + om * 60);
    pos = mpos + 2;
  }
  // Anything left after the zone makes the whole text unreadable.
  if (pos != s.size()) return std::nullopt;
  return epoch_ms(year, month, day, hour, minute, second) - offset_seconds * 1000 + millis;
}

std::optional<std::int64_t> parse_http_date_ms(std::string_view s) {
  // "Tue, 02 Jan 2024 03:04:05 GMT"
  int day, year, hour, minute, second;
  // The exact length of 29 makes every fixed index below valid. The weekday and month names are
  // looked up afterwards.
  if (s.size() != 29 || s[3] != ',' || s[4] != ' ' || !digits(s, 5, 2, day) || s[7] != ' ' || s[11] != ' ' ||
      !digits(s, 12, 4, year) || s[16] != ' ' || !digits(s, 17, 2, hour) || s[19] != ':' ||
      !digits(s, 20, 2, minute) || s[22] != ':' || !digits(s, 23, 2, second) || s.substr(25) != " GMT") {
    return std::nullopt;
  }
  bool weekday = false;
  for (auto w : kWeekdays) weekday = weekday || w == s.substr(0, 3);
  int month = 0;
  // An unknown month name leaves month at 0, which valid_fields then refuses.
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == s.substr(8, 3)) month = static_cast<int>(i) + 1;
  }
  if (!weekday || !valid_fields(month, day, hour, minute, second)) return std::nullopt;
  return epoch_ms(year, month, day, hour, minute, second);
}

bool parse_time(std::string_view text, std::chrono::system_clock::time_point& out) {
  const std::string_view t = trim_ascii(text);
  auto ms = parse_iso8601_ms(t);
  if (!ms) ms = parse_http_date_ms(t);
  if (!ms) return false;
  // The clock counts nanoseconds in 64 bits (years 1677 to 2262): a time past either end is that end.
  using Clock = std::chrono::system_clock;
  // Rounding inward, down for the maximum and up for the minimum, ensures that a value equal to
  // either limit still converts to clock ticks without overflow.
  constexpr std::int64_t kMaxMs = std::chrono::floor<std::chrono::milliseconds>(Clock::time_point::max()).time_since_epoch().count();
  constexpr std::int64_t kMinMs = std::chrono::ceil<std::chrono::milliseconds>(Clock::time_point::min()).time_since_epoch().count();
  if (*ms > kMaxMs) out = Clock::time_point::max();
  else if (*ms < kMinMs) out = Clock::time_point::min();
  else out = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(*ms)));
  return true;
}

std::string format_iso8601(std::chrono::system_clock::time_point t, bool with_millis) {
  const std::int64_t ms = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
  // Rounds down so that times before 1970 keep positive remainders: ms = -1 gives secs -1, days -1
  // and in_day 86399, printed as 1969-12-31T23:59:59 with .999.
  const std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const std::int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  const std::int64_t in_day = secs - days * 86400;
  const Civil date = civil_from_days(days);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day, in_day / 3600,
                                in_day / 60 % 60, in_day % 60);
  if (with_millis) out += fmt::format(".{:03}", ms - secs * 1000);
  return out + "Z";
}

}  // namespace calderix
