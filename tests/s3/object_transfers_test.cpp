#include "s3/transfers/object_transfers.hpp"

#include <gtest/gtest.h>

#include "s3/transfers/content_type.hpp"

namespace object_transfers_test {

using namespace calderix::s3;

TEST(ObjectTransfers, ContentTypeFromTheLastNamedSegment) {
  const struct {
    const char* key;
    const char* type;
  } cases[] = {
      {"docs/Report.PDF", "application/pdf"}, {"data.json", "application/json"}, {"Makefile", "application/octet-stream"},
      {"logs/", "application/octet-stream"},  {".env", "application/octet-stream"}, {"report.", "application/octet-stream"},
      {"report.txt/", "text/plain"},          {"report.txt/.", "text/plain"},   {"backup.tar.gz", "application/gzip"},
      {"a/..", "application/octet-stream"},   {"", "application/octet-stream"}, {"x.unknownext", "application/octet-stream"},
      {".env.yaml", "application/yaml"},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_content_type(c.key), c.type) << c.key;
}

TEST(ObjectTransfers, TheCallersTypeWinsUnlessItSaysNothing) {
  EXPECT_EQ(upload_content_type("", "a/Report.PDF"), "application/pdf");
  EXPECT_EQ(upload_content_type("application/octet-stream", "data.json"), "application/json");
  EXPECT_EQ(upload_content_type("Application/Octet-Stream", "data.json"), "Application/Octet-Stream");
  EXPECT_EQ(upload_content_type("text/plain", "x.json"), "text/plain");
}

TEST(ObjectTransfers, CompletionListKeepsTheGivenOrderAndEscapesETags) {
  EXPECT_EQ(completion_document({{"\"b\"", 2}, {"a&<", 1}}),
            "<CompleteMultipartUpload xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
            "<Part><ETag>&quot;b&quot;</ETag><PartNumber>2</PartNumber></Part>"
            "<Part><ETag>a&amp;&lt;</ETag><PartNumber>1</PartNumber></Part></CompleteMultipartUpload>");
}

}  // namespace object_transfers_test
