#include "s3/s3_records.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/json/json.hpp"
#include "core/text/time_text.hpp"

CALDERIX_RECORD(calderix::s3::S3ObjectEntry, "S3ObjectEntry", false, required("key", &A::key),
                required("size", &A::size), required("last_modified", &A::last_modified),
                required("is_folder", &A::is_folder), required("storage_class", &A::storage_class));

CALDERIX_RECORD(calderix::s3::ObjectListing, "ObjectListing", false, required("success", &A::success),
                required("objects", &A::objects), required("message", &A::message),
                required("next_continuation_token", &A::next_continuation_token));

CALDERIX_RECORD(calderix::s3::ProfileBuckets, "ProfileBuckets", false, required("profile", &A::profile),
                required("region", &A::region), required("buckets", &A::buckets),
                optional("note", &A::note).skip_none());

namespace calderix::s3 {

namespace {

// ".5", ".123" or "" for a millisecond count of 0 to 999.
std::string fraction_text(std::int64_t millis) {
  if (millis == 0) return {};
  std::string digits = fmt::format("{:03}", millis);
  while (digits.back() == '0') digits.pop_back();
  return "." + digits;
}

}  // namespace

Json to_json(const S3ObjectEntry& entry) { return codec::write(entry); }
Json to_json(const std::vector<S3ObjectEntry>& entries) { return codec::write(entries); }
Json to_json(const ObjectListing& listing) { return codec::write(listing); }
Json to_json(const ProfileBuckets& buckets) { return codec::write(buckets); }

std::string date_text(std::int64_t epoch_ms) {
  // 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z in seconds since the epoch.
  constexpr std::int64_t kFirst = -62135596800, kPastLast = 253402300800;
  std::int64_t secs = epoch_ms / 1000;
  std::int64_t millis = epoch_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    secs -= 1;
  }
  if (secs < kFirst || secs >= kPastLast) return fmt::format("{}{}", secs, fraction_text(millis));
  // In whole seconds: the system clock's nanoseconds end in the year 2262, the listing's dates do not.
  using namespace std::chrono;
  const sys_seconds at{seconds(secs)};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), fraction_text(millis));
}

}  // namespace calderix::s3
