/*
 * Words an age from two millisecond times, and a clock time from one.
 */
#include "widgets/core/time_text.hpp"

#include <fmt/format.h>
#include <langinfo.h>

#include <cstring>
#include <ctime>

#include "widgets/core/saturating.hpp"

namespace calderix::widgets {

namespace {

bool locale_uses_12_hours() {
  const char* format = nl_langinfo(T_FMT);
  if (!format) return false;
  return std::strstr(format, "%I") || std::strstr(format, "%l") || std::strstr(format, "%r") || std::strstr(format, "%p");
}

}  // namespace

std::string relative(Millis date, Millis now) {
  // A plain subtraction could wrap for extreme dates and turn a huge age into a negative one,
  // which would read as "just now".
  const std::int64_t elapsed_ms = sat_sub(now, date);
  if (elapsed_ms < 60'000) return "just now";
  // Units are cut, not rounded: 119 seconds give "1 min ago" and 7199 give "1 hr ago".
  const std::int64_t seconds = elapsed_ms / 1000;
  if (seconds < 3600) return fmt::format("{} min ago", seconds / 60);
  if (seconds < 86'400) return fmt::format("{} hr ago", seconds / 3600);
  const std::int64_t days = seconds / 86'400;
  return fmt::format("{} {} ago", days, days == 1 ? "day" : "days");
}

std::string time_of_day(Millis date) {
  // Floor division, so that a moment before 1970 still falls in its own second.
  std::int64_t seconds = date / 1000;
  // Division cuts towards zero, so -1 ms gives 0 with remainder -1 and becomes second -1, while
  // -1000 ms has no remainder and stays at -1.
  if (date % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "";
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, locale_uses_12_hours() ? "%I:%M %p" : "%H:%M", &local);
  return std::string(buffer, n);
}

}  // namespace calderix::widgets
