#include "s3/s3_records.hpp"

#include <fmt/format.h>

#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

CALDERIX_RECORD(calderix::s3::S3ObjectEntry, "S3ObjectEntry", false, required("key", &A::key),
                required("size", &A::size), required("last_modified", &A::last_modified),
                required("is_folder", &A::is_folder), required("storage_class", &A::storage_class));

CALDERIX_RECORD(calderix::s3::ObjectListing, "ObjectListing", false, required("success", &A::success),
                required("objects", &A::objects), required("message", &A::message),
                required("next_continuation_token", &A::next_continuation_token));

CALDERIX_RECORD(calderix::s3::ProfileBuckets, "ProfileBuckets", false, required("profile", &A::profile),
                required("region", &A::region), required("buckets", &A::buckets));

namespace calderix::s3 {

namespace {

// Civil date of a day count since 1970-01-01 (H. Hinnant's algorithm).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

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
  std::int64_t secs = epoch_ms / 1000;
  std::int64_t millis = epoch_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    secs -= 1;
  }
  std::int64_t days = secs / 86400;
  std::int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(days, year, month, day);
  if (year < 1 || year > 9999) return fmt::format("{}{}", secs, fraction_text(millis));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", year, month, day, rest / 3600, rest / 60 % 60, rest % 60,
                     fraction_text(millis));
}

}  // namespace calderix::s3
