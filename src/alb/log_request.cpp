/*
 * Holds the rules for which requests are accepted and which log files belong to them, without any
 * network access. The parts taken from the ARN are used twice, to build the key prefix of a day
 * and to recognise the keys that come back, so day_log_prefix, first_day_start_after and
 * log_file_end_time must agree on one file name layout. Times are epoch milliseconds and days are
 * UTC days. The functions keep no state between calls; the current time comes in through the
 * Clock.
 */
#include "alb/log_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "aws/names.hpp"
#include "core/errors.hpp"

namespace calderix::alb {

namespace {

constexpr std::int64_t kDayMs = 86400000;
// Both limits are inclusive and are spelled out in the sentence check_insights_request throws, so
// the numbers and that text have to change together.
constexpr std::int64_t kMinWindow = 300000;
constexpr std::int64_t kMaxWindow = 604800000;
constexpr std::int64_t kFutureSlack = 300000;

// True for empty text, which is why callers test for emptiness or an exact length first.
bool all_of(std::string_view s, bool (*ok)(char)) {
  return std::all_of(s.begin(), s.end(), [ok](char c) { return ok(c); });
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Has no underscore, so a load balancer name that passes can't add fields when log_file_end_time
// splits a file name at '_'.
bool is_name_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// The last piece keeps the rest of the text, separators included: "a:b:c" split at ':' into at
// most 2 gives "a" and "b:c". Empty pieces are kept, and the views point into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char sep, std::size_t max_pieces) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < max_pieces) {
    const auto at = text.find(sep);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  out.push_back(text);
  return out;
}

// On overflow the sign of b tells the direction: taking away a negative number can only overflow
// upwards, so the result is the maximum.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

CivilDate date_of(std::int64_t ms) {
  // Rounds down for times before 1970 as well: -1 ms gives day -1, 1969-12-31, where plain
  // division would give day 0.
  const std::int64_t days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

std::int64_t day_start_ms(CivilDate d) {
  const std::chrono::sys_days days{std::chrono::year{d.year} / std::chrono::month{d.month} / std::chrono::day{d.day}};
  return static_cast<std::int64_t>(days.time_since_epoch().count()) * kDayMs;
}

// Checks nothing: callers pass at most four characters already known to be digits, so it can't
// overflow.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::optional<LoadBalancerArnParts> parse_load_balancer_arn(std::string_view text) {
  if (text.size() > 512) return std::nullopt;
  // Six pieces at most, so any colon inside the resource part stays in f[5] instead of shifting
  // the fields.
  const auto f = split(text, ':', 6);
  if (f.size() < 6) return std::nullopt;
  // Comparing only the first three letters also admits partitions such as aws-cn and aws-us-gov.
  if (f[0] != "arn" || f[1].substr(0, 3) != "aws" || f[2] != "elasticloadbalancing") return std::nullopt;
  if (!aws::is_valid_region_name(f[3])) return std::nullopt;
  if (f[4].size() != 12 || !all_of(f[4], is_digit)) return std::nullopt;
  const auto r = split(f[5], '/', std::numeric_limits<std::size_t>::max());
  if (r.size() != 4 || r[0] != "loadbalancer") return std::nullopt;
  // Network and gateway types parse as well, so that check_insights_request can refuse them with a
  // sentence of their own.
  if (r[1] != "app" && r[1] != "net" && r[1] != "gwy") return std::nullopt;
  if (r[2].empty() || r[2].size() > 32 || !all_of(r[2], is_name_char)) return std::nullopt;
  if (r[3].empty() || r[3].size() > 32 || !all_of(r[3], is_hex)) return std::nullopt;
  LoadBalancerArnParts parts;
  parts.region = std::string(f[3]);
  parts.account = std::string(f[4]);
  parts.type = std::string(r[1]);
  // The resource loadbalancer/app/web/0a1b becomes app.web.0a1b, the form that appears in log file
  // names.
  parts.log_file_id = fmt::format("{}.{}.{}", r[1], r[2], r[3]);
  return parts;
}

LoadBalancerArnParts check_insights_request(const InsightsRequest& request, const Clock& clock) {
  auto arn = parse_load_balancer_arn(request.arn);
  if (!arn) throw UserError("Choose a valid load balancer.");
  const std::string_view id = request.request_id;
  if (id.empty() || id.size() > 64 || !all_of(id, is_name_char)) throw UserError("Invalid request.");
  if (arn->type != "app") {
    throw UserError(
        "Log insights read Application Load Balancer logs. Network and Gateway Load Balancer logs use a different format.");
  }
  // Saturating, so that extreme times give a length outside the limits and are refused, where a
  // plain subtraction could overflow.
  const std::int64_t length = saturating_sub(request.end_ms, request.start_ms);
  if (request.start_ms < 1 || length < kMinWindow || length > kMaxWindow ||
      request.end_ms > saturating_add(clock.now_ms(), kFutureSlack)) {
    throw UserError("Choose a time range between 5 minutes and 7 days.");
  }
  return *arn;
}

std::vector<CivilDate> utc_days_between(std::int64_t first, std::int64_t last) {
  std::vector<CivilDate> days;
  const CivilDate end = date_of(last);
  std::int64_t at = day_start_ms(date_of(first));
  // Seven days starting at 23:59 touch eight dates, and the five minutes of slack the listing adds
  // reach a ninth. The fixed count also bounds the loop for a far-off `last`; if `last` is on an
  // earlier day than `first`, the result is empty.
  for (int i = 0; i < 9; ++i, at += kDayMs) {
    const CivilDate d = date_of(at);
    if (day_start_ms(d) > day_start_ms(end)) break;
    days.push_back(d);
  }
  return days;
}

std::string day_log_prefix(std::string_view prefix, const LoadBalancerArnParts& arn, CivilDate date) {
  std::string out;
  if (!prefix.empty()) {
    out.append(prefix);
    out.push_back('/');
  }
  // The closing underscore ends the id, so an id that merely begins the same way doesn't match,
  // and the time stamp comes next in the key.
  out += fmt::format("AWSLogs/{0}/elasticloadbalancing/{1}/{2:04}/{3:02}/{4:02}/{0}_elasticloadbalancing_{1}_{5}_", arn.account,
                     arn.region, date.year, date.month, date.day, arn.log_file_id);
  return out;
}

std::string first_day_start_after(std::string_view day_prefix, std::int64_t start_ms) {
  const CivilDate d = date_of(start_ms);
  const std::int64_t in_day = start_ms - day_start_ms(d);
  // Rounded down to the minute: a start at 10:07:30 gives "...T1007Z". A file name with that stamp
  // goes on after the Z and so sorts after this text, which keeps files of that very minute in the
  // listing.
  const std::int64_t minutes = in_day / 60000;
  return fmt::format("{}{:04}{:02}{:02}T{:02}{:02}Z", day_prefix, d.year, d.month, d.day, minutes / 60, minutes % 60);
}

// Looks only at the part after the last slash. A name that differs in suffix, account, region, id
// or time format gives nullopt, which the listing takes as a key to skip.
std::optional<std::int64_t> log_file_end_time(std::string_view key, const LoadBalancerArnParts& arn) {
  const auto slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  constexpr std::string_view kSuffix = ".log.gz";
  if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  const auto f = split(name, '_', std::numeric_limits<std::size_t>::max());
  if (f.size() < 5) return std::nullopt;  // the fifth field holds the time
  if (f[0] != arn.account || f[1] != "elasticloadbalancing" || f[2] != arn.region || f[3] != arn.log_file_id)
    return std::nullopt;
  const std::string_view t = f[4];  // YYYYMMDDTHHMMZ
  if (t.size() != 14 || t[8] != 'T' || t[13] != 'Z') return std::nullopt;
  if (!all_of(t.substr(0, 8), is_digit) || !all_of(t.substr(9, 4), is_digit)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{number(t.substr(0, 4))},
                                        std::chrono::month{static_cast<unsigned>(number(t.substr(4, 2)))},
                                        std::chrono::day{static_cast<unsigned>(number(t.substr(6, 2)))}};
  const int hour = number(t.substr(9, 2)), minute = number(t.substr(11, 2));
  // The digits alone don't make a date: 20250230 passes the checks above and is refused here.
  if (!ymd.ok() || hour > 23 || minute > 59) return std::nullopt;
  const std::int64_t day = static_cast<std::int64_t>(std::chrono::sys_days{ymd}.time_since_epoch().count());
  return day * kDayMs + (hour * 60 + minute) * 60000LL;
}

// Picks the narrowest width that keeps the window under 121 buckets. One hour is 3600000 ms: 15 s
// buckets cover only 1815000, 30 s buckets cover 3630000, so the answer is 30000. Seven days get
// 7200000.
std::int64_t timeline_bucket_ms(std::int64_t window_ms) {
  static constexpr std::int64_t kWidths[] = {10000,  15000,   30000,   60000,   120000,  300000,
                                             600000, 900000, 1800000, 3600000, 7200000, 10800000};
  for (std::int64_t w : kWidths)
    if (window_ms < 121 * w) return w;
  return 21600000;
}

FileChoice choose_files(std::vector<AccessLogFile> matched) {
  // Newest first; equal times are ordered by key, so the choice doesn't depend on the order of the
  // input.
  std::sort(matched.begin(), matched.end(), [](const AccessLogFile& a, const AccessLogFile& b) {
    if (a.end_ms != b.end_ms) return a.end_ms > b.end_ms;
    return a.key < b.key;
  });
  FileChoice choice;
  choice.matched = matched.size();
  std::uint64_t bytes = 0;
  for (AccessLogFile& f : matched) {
    // The newest file is taken whatever its size. As it may exceed the byte limit alone, that is
    // tested before the unsigned subtraction, which would wrap. Stopping at the first file that
    // doesn't fit, not skipping it, keeps the choice an unbroken run of the newest files.
    if (!choice.files.empty() && (choice.files.size() >= kMaxFiles || bytes > kMaxFileBytes || f.size > kMaxFileBytes - bytes)) break;
    bytes += f.size;
    choice.files.push_back(std::move(f));
  }
  choice.truncated = choice.files.size() < choice.matched;
  // The oldest chosen file is taken to span the five minutes before its end: one ending at 10:05
  // gives coverage from 10:00.
  if (choice.truncated && !choice.files.empty()) choice.covered_from = choice.files.back().end_ms - 300000;
  return choice;
}

}  // namespace calderix::alb
