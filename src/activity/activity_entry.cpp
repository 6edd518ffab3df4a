/*
 * Turns clock readings into the log's UTC timestamp text and AWS timestamps into milliseconds.
 */
#include "activity/activity_entry.hpp"

#include <ctime>

#include <fmt/format.h>


namespace calderix::activity {

std::string activity_timestamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(at.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t frac = ns % 1'000'000'000;
  // Before 1970 the remainder is negative, so a second is borrowed: -250 ms gives secs 0 and frac
  // -250,000,000, which become -1 and 750,000,000, printed as 23:59:59.750.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac == 0) {
  } else if (frac % 1'000'000 == 0) {
    out += fmt::format(".{:03}", frac / 1'000'000);
  } else if (frac % 1000 == 0) {
    out += fmt::format(".{:06}", frac / 1000);
  } else {
    out += fmt::format(".{:09}", frac);
  }
  return out + "+00:00";
}

// Nanoseconds below a millisecond are dropped, and negative seconds still add them forward: -1 s
// with 500,000,000 ns gives -500.
std::optional<std::int64_t> epoch_millis(std::int64_t seconds, std::uint32_t nanos) {
  std::int64_t ms;
  if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &ms)) return std::nullopt;
  std::int64_t out;
  if (__builtin_add_overflow(ms, static_cast<std::int64_t>(nanos / 1'000'000), &out)) return std::nullopt;
  return out;
}

}  // namespace calderix::activity
