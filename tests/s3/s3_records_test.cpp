/*
 * Pins the value side of listings without a server: epoch milliseconds become date text, list XML
 * becomes a page, then entries, then JSON, and keys become file names and copy sources. JSON is
 * compared as dumped text, so key order and nulls count as much as values.
 */
#include "s3/s3_records.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "s3/s3_listing.hpp"
#include "s3/s3_requests.hpp"

namespace s3_records_test {

using namespace calderix;
using namespace calderix::s3;

TEST(S3Records, DateTextIsRfc3339WithTheFractionWhenThereIsOne) {
  // Trailing zeros of the fraction go: 500 ms gives .5 and 120 ms gives .12. Before the epoch the
  // second rounds down, so -1 is 23:59:59 plus 999 ms. Where the year needs five digits, plain
  // epoch seconds come back.
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {1714566896000, "2024-05-01T12:34:56Z"},
      {1714566896500, "2024-05-01T12:34:56.5Z"},
      {1714566896120, "2024-05-01T12:34:56.12Z"},
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {65585845230000, "4048-05-01T10:20:30Z"},  // past the system clock's nanoseconds
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "253402300800"},  // year 10000
  };
  for (const auto& c : cases) EXPECT_EQ(date_text(c.ms), c.text) << c.ms;
}

TEST(S3Records, EntriesAndListingKeepSnakeCaseKeys) {
  ObjectListing listing{.message = "Objects listed recursively"};
  listing.objects.push_back({.key = "a/", .is_folder = true});
  EXPECT_EQ(to_json(listing).dump(),
            R"({"success":true,"objects":[{"key":"a/","size":0,"last_modified":"","is_folder":true,"storage_class":null}],)"
            R"("message":"Objects listed recursively","next_continuation_token":null})");
}

TEST(S3Records, ListingPageReadsWhatS3GaveAndNothingMore) {
  ListPage page = parse_list_page(
      R"(<?xml version="1.0"?><ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>b</Name>)"
      R"(<Contents><Key>a.txt</Key><LastModified>2024-05-01T12:34:56.000Z</LastModified><Size>10</Size>)"
      R"(<StorageClass>WEIRD_NEW_CLASS</StorageClass></Contents>)"
      R"(<Contents><Key>dir/</Key></Contents><Contents><Size>3</Size></Contents>)"
      R"(<CommonPrefixes><Prefix>logs/</Prefix></CommonPrefixes><IsTruncated>true</IsTruncated>)"
      R"(<NextContinuationToken>tok</NextContinuationToken></ListBucketResult>)");
  ASSERT_EQ(page.contents.size(), 3u);
  EXPECT_EQ(to_json(entry_of(page.contents[0])).dump(),
            R"({"key":"a.txt","size":10,"last_modified":"2024-05-01T12:34:56Z","is_folder":false,"storage_class":"WEIRD_NEW_CLASS"})");
  // An entry with nothing but a key ending in a slash still yields a full record.
  EXPECT_EQ(to_json(entry_of(page.contents[1])).dump(),
            R"({"key":"dir/","size":0,"last_modified":"Unknown","is_folder":true,"storage_class":null})");
  // Contents without a Key stay in the page, so callers must test key before using it.
  EXPECT_FALSE(page.contents[2].key);
  EXPECT_EQ(page.common_prefixes, std::vector<std::string>{"logs/"});
  EXPECT_TRUE(page.truncated);
  EXPECT_EQ(page.next_token, "tok");
}

TEST(S3Records, FileNamesAndUnicodeLowerCase) {
  EXPECT_EQ(file_name_of("2024/report-final.pdf"), "report-final.pdf");
  EXPECT_EQ(file_name_of("reports/"), "");
  EXPECT_EQ(file_name_of("plain"), "plain");
  EXPECT_EQ(lower_case("Weekly-REPORT.txt"), "weekly-report.txt");
  EXPECT_EQ(lower_case("ÄÖÜ Ω İ"), "äöü ω i\xCC\x87");
  // The literal is split because "\xFFA" would read as one longer hex escape.
  EXPECT_EQ(lower_case("\xFF" "A"), "\xFF" "a");
}

TEST(S3Records, CopySourceEncodesEveryReservedByteButTheSlashes) {
  // A plus must become %2B, since a bare one can be decoded as a space.
  EXPECT_EQ(copy_source("b", "dir/a b+c.txt"), "b/dir/a%20b%2Bc.txt");
  EXPECT_EQ(copy_source("b", "a-b_c.d~e"), "b/a-b_c.d~e");
}

}  // namespace s3_records_test
