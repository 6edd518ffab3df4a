// The S3 browser commands against the fake AWS endpoint, for what the S3 peer cannot show:
// the exact requests sent (regions, ranges, copy sources, metadata directives) and S3's
// failures (404 and 403 HEADs, 200 answers carrying <Error>, cut bodies, a failing delete).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/loopback_listener.hpp"
#include "support/temp_home.hpp"

#include <fmt/format.h>

#include "aws/credential_texts.hpp"
#include "aws/credentials/sso_token.hpp"
#include "s3/s3_listing.hpp"

namespace s3_faults_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// One server is shared by the whole suite. SetUp resets its routes, faults and recorded requests,
// so that tests do not depend on one another or on their order.
FakeAws* fake = nullptr;

// Gives each test a temporary home with AWS files, an S3 endpoint that points at the fake, and a
// fresh set of commands. A test sets routes or faults, runs a command through ok or refused, then
// reads back with sent what went over the wire.
class S3Faults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }

  void SetUp() override {
    // Skipping here also skips the test body, but TearDown still runs; resetting the empty
    // optional there does nothing.
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    // Profiles eu and us name a region and none does not, so that the fallback region can be
    // tested. They share one key pair, written to the credentials file below.
    std::ofstream(aws / "config") << "[profile eu]\nregion = eu-west-1\n[profile us]\nregion = us-east-1\n"
                                     "[profile none]\n";
    std::ofstream(aws / "credentials") << "[eu]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = "
                                       << FakeAws::kSecretKey << "\n[us]\naws_access_key_id = AKIDEXAMPLE\n"
                                       << "aws_secret_access_key = " << FakeAws::kSecretKey << "\n"
                                       << "[none]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = "
                                       << FakeAws::kSecretKey << "\n";
    // The endpoint variable is set after this call, so the clearing cannot take it away again.
    clear_aws_environment();
    ::setenv("AWS_ENDPOINT_URL_S3", fake->url().c_str(), 1);
    fake->reset();
    // Built last, when the AWS files and the endpoint variable that the commands use are in place.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    // The commands go first, so that nothing of them is still running against the endpoint when
    // its variable is removed.
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_S3");
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  // The path is a regular expression, so tests anchor it with ^ and $ to keep /b/k from also
  // answering for /b/k2. A route stays until the next reset and can answer more than once.
  void route(const std::string& method, const std::string& path, int status, const std::string& body = "",
             Json headers = Json::object()) {
    fake->route("s3", {{"method", method}, {"path", path}, {"status", status}, {"body", body}, {"headers", headers}});
  }
  // The requests the fake recorded for S3.
  std::vector<Json> sent() {
    // The fake records requests under a service name; filtering on it keeps exact counts of S3
    // requests free of others, such as those for sign-in.
    std::vector<Json> out;
    for (auto& r : fake->requests()) {
      if (r["service"] == "s3") out.push_back(r);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the home folder outlives the commands that work in
  // it.
  TempHome home;
  std::optional<CommandHarness> commands;
};

// Tests put their <Contents> elements in place of {{keys}}, which is the 8 characters that their
// replace calls name. IsTruncated is false, so the listing ends with this one page.
const std::string kListing =
    R"(<ListBucketResult><Name>b</Name>{{keys}}<IsTruncated>false</IsTruncated></ListBucketResult>)";

}  // namespace

TEST_F(S3Faults, CreateBucketNamesTheRegionOutsideUsEast1) {
  route("PUT", "^/new-bucket/?$", 200);
  const struct {
    const char* profile;
    // An empty text means that the request must have no body at all. That holds for us-east-1,
    // which S3 expects to be left unnamed, and for the profile without a region, which falls back
    // to it.
    const char* body_part;
  } cases[] = {{"eu", "<LocationConstraint>eu-west-1</LocationConstraint>"}, {"us", ""}, {"none", ""}};
  for (const auto& c : cases) {
    // Clears the recorded requests but keeps the route set above, where reset would drop both.
    fake->control("DELETE", "/requests");
    const std::size_t before = sent().size();
    EXPECT_EQ(ok("create_bucket", {{"profile", c.profile}, {"bucket", "new-bucket"}}), Json(true)) << c.profile;
    auto requests = sent();
    ASSERT_EQ(requests.size(), before + 1);
    const std::string body = requests.back()["body"];
    if (*c.body_part) EXPECT_NE(body.find(c.body_part), std::string::npos) << body;
    else EXPECT_EQ(body, "") << c.profile;
  }
}

// Null has to mean "not there" and nothing else: a 403 says nothing about whether the key exists,
// so it stays a failure.
TEST_F(S3Faults, StatIsNullOnlyForNotFound) {
  route("HEAD", "^/b/gone$", 404);
  route("HEAD", "^/b/secret$", 403);
  // An answer with neither a length nor a date, and a storage class made up for the test: the size
  // becomes 0, the date "Unknown", and the class is passed on as it came.
  route("HEAD", "^/b/odd$", 200, "", {{"x-amz-storage-class", "FUTURE_TIER"}});
  EXPECT_TRUE(ok("stat_object", {{"profile", "eu"}, {"bucket", "b"}, {"key", "gone"}}).is_null());
  EXPECT_EQ(refused("stat_object", {{"profile", "eu"}, {"bucket", "b"}, {"key", "secret"}}),
            "Failed to inspect object: service error");
  EXPECT_EQ(refused("head_object", {{"profile", "eu"}, {"bucket", "b"}, {"key", "gone"}}),
            "Failed to get object metadata: service error");
  EXPECT_EQ(ok("stat_object", {{"profile", "eu"}, {"bucket", "b"}, {"key", "odd"}}).dump(),
            R"({"key":"odd","size":0,"last_modified":"Unknown","is_folder":false,"storage_class":"FUTURE_TIER"})");
}

// An empty object has no byte 0, so S3 refuses a ranged read of it with 416: the preview is
// empty, told by the answer's Content-Range or else by a HEAD; any other 416 stays a failure.
TEST_F(S3Faults, ARangedPreviewOfAnEmptyObjectIsEmpty) {
  // This body reports a size of 0 in all five cases, even where the header or the HEAD says 5 or
  // the HEAD is refused. Those cases must still fail, which shows that the XML does not decide.
  const std::string invalid_range =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>InvalidRange</Code><Message>The requested range is not "
      "satisfiable</Message><RangeRequested>bytes=0-99</RangeRequested><ActualObjectSize>0</ActualObjectSize></Error>";
  struct Case {
    std::string name;
    Json range_header;  // the 416's Content-Range, or null for none
    int head_status;
    std::string head_length;
    // Without a value the preview is expected to succeed and be empty.
    std::optional<std::string> refusal;
    // Tells whether the HEAD was sent: 1 when Content-Range settles the size, 2 when it is absent
    // and the object has to be asked.
    std::size_t requests;
  };
  for (const auto& c : std::vector<Case>{
           {"Content-Range */0", "bytes */0", 200, "0", std::nullopt, 1},
           {"no Content-Range, HEAD says 0 bytes", nullptr, 200, "0", std::nullopt, 2},
           {"no Content-Range, HEAD says 5 bytes", nullptr, 200, "5", "Failed to get object: service error", 2},
           {"Content-Range */5", "bytes */5", 200, "5", "Failed to get object: service error", 1},
           {"no Content-Range, HEAD refused", nullptr, 403, "0", "Failed to get object: service error", 2},
       }) {
    fake->reset();
    Json headers = Json::object();
    headers["content-type"] = "application/xml";
    if (!c.range_header.is_null()) headers["content-range"] = c.range_header;
    route("GET", "^/b/empty$", 416, invalid_range, headers);
    // Set in each case, even where no HEAD is due, so an extra one would be answered and show up
    // in the count.
    route("HEAD", "^/b/empty$", c.head_status, "", {{"content-length", c.head_length}});
    // 100 bytes become the range 0-99, because the end of an HTTP range is inclusive.
    const Json a = {{"profile", "eu"}, {"bucket", "b"}, {"key", "empty"}, {"maxBytes", 100}};
    if (c.refusal) {
      EXPECT_EQ(refused("get_file_preview", a), *c.refusal) << c.name;
    } else {
      const Json answer = ok("get_file_preview", a);
      ASSERT_TRUE(answer.is_binary()) << c.name;
      // Nothing but the leading byte, as for an empty object read without a range.
      EXPECT_EQ(std::string(answer.get_binary().begin(), answer.get_binary().end()), std::string("\0", 1)) << c.name;
    }
    auto requests = sent();
    ASSERT_EQ(requests.size(), c.requests) << c.name;
    EXPECT_EQ(requests[0]["headers"].value("range", ""), "bytes=0-99") << c.name;
  }
}

TEST_F(S3Faults, PreviewRangesAndCutBodies) {
  route("GET", "^/b/obj$", 200, "abc");
  // A limit of n asks for bytes 0 to n - 1, so 1 gives 0-0. 200,000,000 is cut to 100 MiB, whose
  // last byte is 104,857,599. Both 0 and null mean no limit and send no range header.
  const struct {
    Json max_bytes;
    const char* range;
  } cases[] = {{1, "bytes=0-0"}, {200000000, "bytes=0-104857599"}, {0, nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    fake->reset();
    route("GET", "^/b/obj$", 200, "abc");
    const Json answer = ok("get_file_preview", {{"profile", "eu"}, {"bucket", "b"}, {"key", "obj"}, {"maxBytes", c.max_bytes}});
    // The fake ignores Range and sends the whole object: no more than maxBytes of it is kept.
    if (c.max_bytes == 1) {
      ASSERT_TRUE(answer.is_binary());
      // The comparison starts one byte in, past the byte that stands ahead of the content.
      EXPECT_EQ(std::string(answer.get_binary().begin() + 1, answer.get_binary().end()), "a");
    }
    auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const Json& headers = requests[0]["headers"];
    if (c.range) EXPECT_EQ(headers.value("range", ""), c.range) << c.max_bytes;
    else EXPECT_FALSE(headers.contains("range")) << c.max_bytes;
  }
  // A single cut is enough to fail the command; a second attempt would have met the route above
  // and succeeded, so a broken body is not fetched again.
  fake->fault({{"kind", "cut"}, {"service", "s3"}, {"count", 1}});
  EXPECT_EQ(refused("get_file_content", {{"profile", "eu"}, {"bucket", "b"}, {"key", "obj"}}),
            "Failed to read body: the connection closed before the whole object arrived");
}

TEST_F(S3Faults, CopySourcesMetadataAndErrorsInsideSuccessAnswers) {
  route("PUT", "^/b/", 200, "<CopyObjectResult><ETag>x</ETag></CopyObjectResult>");
  route("DELETE", "^/b/", 204);
  // Three states of metadata: left out, the source's own is kept and no directive is sent; an
  // empty object replaces it with nothing; two entries replace it with two headers.
  const struct {
    Json metadata;
    const char* directive;
    std::size_t meta_headers;
  } cases[] = {{nullptr, nullptr, 0}, {Json::object(), "REPLACE", 0}, {{{"a", "1"}, {"b", "2"}}, "REPLACE", 2}};
  for (const auto& c : cases) {
    fake->control("DELETE", "/requests");
    Json args = {{"profile", "eu"}, {"bucket", "b"}, {"sourceKey", "dir/a b+c.txt"}, {"destKey", "x"}};
    if (!c.metadata.is_null()) args["metadata"] = c.metadata;
    EXPECT_EQ(ok("copy_object", args), Json(true));
    const auto requests = sent();
    ASSERT_FALSE(requests.empty());
    const Json headers = requests.back()["headers"];
    // The slash between folders stays as it is, while the space and the plus are escaped; a bare
    // plus could be read as a space and name another object.
    EXPECT_EQ(headers["x-amz-copy-source"], "b/dir/a%20b%2Bc.txt");
    if (c.directive) EXPECT_EQ(headers.value("x-amz-metadata-directive", ""), c.directive);
    else EXPECT_FALSE(headers.contains("x-amz-metadata-directive"));
    std::size_t meta = 0;
    // The comparison yields 0 or 1, so the sum counts the headers that start with x-amz-meta-.
    for (auto& [name, value] : headers.items()) meta += name.rfind("x-amz-meta-", 0) == 0;
    EXPECT_EQ(meta, c.meta_headers);
  }
  fake->control("DELETE", "/requests");
  EXPECT_EQ(ok("rename_object", {{"profile", "eu"}, {"bucket", "b"}, {"oldKey", "dir/a b+c.txt"}, {"newKey", "n"}}),
            Json(true));
  auto requests = sent();
  // The last two requests are the ones that matter: first the copy, then the delete of the source
  // under the same escaped key. In the other order a failed copy would lose the object.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2]["headers"]["x-amz-copy-source"], "b/dir/a%20b%2Bc.txt");
  EXPECT_EQ(requests.back()["method"], "DELETE");
  EXPECT_EQ(requests.back()["path"], "/b/dir/a%20b%2Bc.txt");

  // The status is 200 but the body holds an error, so the status alone would pass for success. The
  // three faults have to cover the retries, or a later attempt would meet the route and the copy
  // would succeed.
  fake->fault({{"kind", "error200"}, {"service", "s3"}, {"count", 3}});  // retried as a 500 is
  EXPECT_EQ(refused("copy_object", {{"profile", "eu"}, {"bucket", "b"}, {"sourceKey", "s"}, {"destKey", "d"}}),
            "Failed to copy object: service error");
  // The fault is tied to the DELETE of the old key, so the copy before it goes through. The
  // sentence names the delete, which tells the caller that the object now exists under both keys.
  fake->fault({{"kind", "error"}, {"service", "s3"}, {"operation", "DELETE /b/old"}, {"code", "AccessDenied"},
               {"status", 403}, {"count", 1}});
  EXPECT_EQ(refused("rename_object", {{"profile", "eu"}, {"bucket", "b"}, {"oldKey", "old"}, {"newKey", "n"}}),
            "Failed to delete old object: service error");
}

TEST_F(S3Faults, EmptyingTheTrashStopsAtTheFirstFailedDelete) {
  std::string keys;
  for (int i = 1; i <= 8; ++i) keys += "<Contents><Key>.trash/k" + std::to_string(i) + "</Key><Size>1</Size></Contents>";
  std::string listing = kListing;
  // Replaces the 8 characters of {{keys}} in a copy of the shared text, so that the constant stays
  // whole for other tests.
  listing.replace(listing.find("{{keys}}"), 8, keys);
  route("GET", "^/b/?$", 200, listing);
  route("DELETE", "^/b/", 204);
  // Just the fifth of the eight keys is refused; the other deletes meet the 204 route.
  fake->fault({{"kind", "error"}, {"service", "s3"}, {"operation", "DELETE /b/.trash/k5"}, {"code", "AccessDenied"},
               {"status", 403}, {"count", 1}});
  EXPECT_EQ(refused("delete_trash_folder", {{"profile", "eu"}, {"bucket", "b"}}),
            "Failed to delete trash object .trash/k5: service error");
  std::vector<std::string> deletes;
  for (auto& r : sent()) {
    // Requests other than deletes must be listings limited to the trash, so a listing of the whole
    // bucket cannot slip in.
    if (r["method"] == "DELETE") deletes.push_back(r["path"]);
    else EXPECT_NE(r["query"].get<std::string>().find("prefix=.trash%2F"), std::string::npos) << r["query"];
  }
  // The deletes follow the order of the listing, the refused k5 is the last one sent, and k6 to k8
  // are left alone.
  EXPECT_EQ(deletes, (std::vector<std::string>{"/b/.trash/k1", "/b/.trash/k2", "/b/.trash/k3", "/b/.trash/k4",
                                               "/b/.trash/k5"}));
}

TEST_F(S3Faults, BucketListSignInIsDecidedByErrorCode) {
  const struct {
    const char* code;
    int status;
    const char* sentence;
  } cases[] = {
      // 'eu' has access keys: their step, never `aws sso login`.
      {"ExpiredToken", 400,
       "AWS profile 'eu' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them "
       "with `aws configure --profile eu`, then try again."},
      {"AccessDenied", 403, "Could not load buckets for AWS profile 'eu': service error."},
  };
  for (const auto& c : cases) {
    fake->reset();
    // The message speaks of a token in both cases, yet just ExpiredToken leads to the sign-in
    // sentence: the code is read, not the text. The count of 3 leaves room for retries.
    fake->fault({{"kind", "error"}, {"service", "s3"}, {"code", c.code}, {"status", c.status},
                 {"message", "the token in this message does not decide"}, {"count", 3}});
    EXPECT_EQ(refused("list_aws_profile_buckets", {{"profile", "eu"}}), c.sentence) << c.code;
  }
  fake->reset();
  // The profile none has no region, and its answer names the fallback us-east-1. No buckets at all
  // is a success with an empty list.
  route("GET", "^/$", 200, "<ListAllMyBucketsResult><Buckets></Buckets></ListAllMyBucketsResult>");
  EXPECT_EQ(ok("list_aws_profile_buckets", {{"profile", "none"}}).dump(),
            R"({"profile":"none","region":"us-east-1","buckets":[]})");
}

TEST_F(S3Faults, BucketNamesNoBucketCanHaveAreLeftOutAndSaid) {
  // A name of 5 MiB checks that the note tells how many names were left out instead of quoting
  // them.
  const std::string huge(5 * 1024 * 1024, 'a');
  route("GET", "^/$", 200,
        "<ListAllMyBucketsResult><Buckets><Bucket><Name>ab</Name></Bucket><Bucket><Name>abc</Name></Bucket>"
        "<Bucket><Name>" + std::string(63, 'b') + "</Name></Bucket><Bucket><Name>" + std::string(64, 'c') +
            "</Name></Bucket><Bucket><Name>" + huge + "</Name></Bucket><Bucket><Name></Name></Bucket>"
            "</Buckets></ListAllMyBucketsResult>");
  Json answer = ok("list_aws_profile_buckets", {{"profile", "none"}});
  // The bounds are inclusive: 3 and 63 characters stay. The names of 2, 64, 5,242,880 and 0
  // characters go, which makes the 4 of the note.
  EXPECT_EQ(answer["buckets"], Json::array({"abc", std::string(63, 'b')}));
  EXPECT_EQ(answer["note"],
            "AWS listed bucket names that are not 3 to 63 characters long (4 left out); they cannot be opened.");
}

TEST_F(S3Faults, ACutDownloadLeavesTheExistingFileWhole) {
  TempDir dir{"calderix-download."};
  const auto target = dir / "kept.txt";
  std::ofstream(target) << "old bytes";
  // The connection breaks off in the middle of the body, after the download has begun, which is
  // when a file written in place would already be damaged.
  fake->fault({{"kind", "cut"}, {"service", "s3"}, {"count", 1}});
  auto answer = commands->call("download_file_to_path",
                               {{"profile", "eu"}, {"bucket", "b"}, {"key", "k"}, {"path", target.string()}});
  EXPECT_EQ(answer.value, "Error while streaming from S3: the connection closed before the whole object arrived");
  EXPECT_EQ(read_file(target), "old bytes");
  // One entry means that the partly written data is gone too, not just kept away from kept.txt.
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(S3Faults, MultipartRequestsAndAbort) {
  route("POST", "^/b/u/x.json$", 200, "<InitiateMultipartUploadResult><UploadId>up-1</UploadId></InitiateMultipartUploadResult>");
  route("DELETE", "^/b/u/x.json$", 204);
  EXPECT_EQ(ok("create_multipart_upload", {{"profile", "eu"}, {"bucket", "b"}, {"key", "u/x.json"}, {"contentType", ""}}),
            "up-1");
  EXPECT_EQ(ok("abort_multipart_upload", {{"profile", "eu"}, {"bucket", "b"}, {"key", "u/x.json"}, {"uploadId", "up-1"}}),
            Json(true));
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["query"], "uploads=");
  // The content type was given as empty, so it is worked out from the .json ending of the key.
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_EQ(requests[1]["method"], "DELETE");
  // The abort must name the upload id that the first call returned; the key alone does not tell
  // which upload is meant.
  EXPECT_EQ(requests[1]["query"], "uploadId=up-1");
  fake->reset();
  // A 200 without an UploadId has to be a failure, because no part could be sent without the id.
  route("POST", "^/b/k$", 200, "<InitiateMultipartUploadResult></InitiateMultipartUploadResult>");
  EXPECT_EQ(refused("create_multipart_upload", {{"profile", "eu"}, {"bucket", "b"}, {"key", "k"}, {"contentType", ""}}),
            "No upload ID returned");
}

TEST_F(S3Faults, DecompressBytesReadsItsArgumentsFirst) {
  // Format names are compared as they come: neither GZIP nor gzip with a space in front is taken,
  // and the sentence quotes the text unchanged, hence its two spaces. The second case has three
  // characters, too few for a padded Base64 group of four.
  const struct {
    Json args;
    const char* sentence;
  } cases[] = {
      {{{"data", "H4sI"}, {"format", "GZIP"}}, "Unknown compression format: GZIP"},
      {{{"data", "H4s"}}, "The value could not be read."},
      {{{"data", "eA=="}}, "No compression signature found. Choose a format to try."},
      {{{"data", "eJw="}, {"format", " gzip"}}, "Unknown compression format:  gzip"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("decompress_bytes", c.args), c.sentence) << c.args.dump();
  // "hi" as a zlib stream, found by its signature.
  EXPECT_EQ(ok("decompress_bytes", {{"data", "eJzLyAQAATsA0g=="}}).dump(),
            R"({"format":"zlib","base64":"aGk=","complete":true,"note":null})");
}

TEST_F(S3Faults, AFailedPartOfAStreamedTransferAbortsTheUpload) {
  // One byte more than 5 MiB, so the object takes two parts: the first covers bytes 0 to 5,242,879
  // and the second would hold a single byte.
  route("HEAD", "^/src/big$", 200, "", {{"content-length", "5242881"}, {"etag", "\"e1\""}});
  route("GET", "^/src/big$", 206, std::string(5242880, 'x'), {{"content-range", "bytes 0-5242879/5242881"}});
  route("POST", "^/dst/copy$", 200, "<InitiateMultipartUploadResult><UploadId>up-9</UploadId></InitiateMultipartUploadResult>");
  // Given as a whole error answer, unlike the other routes, so that S3 refuses the first part with
  // a code that the sentence can quote.
  fake->route("s3", {{"method", "PUT"}, {"path", "^/dst/copy$"}, {"error", {{"status", 400}, {"code", "InvalidPart"}}}});
  route("DELETE", "^/dst/copy$", 204);
  EXPECT_EQ(refused("stream_transfer_object", {{"jobId", "j"}, {"sProfile", "eu"}, {"sBucket", "src"}, {"sKey", "big"},
                                               {"dProfile", "us"}, {"dBucket", "dst"}, {"dKey", "copy"}}),
            "Part 1 failed: S3 refused it (InvalidPart)");
  std::vector<std::string> seen;
  for (auto& r : sent()) {
    std::string line = r["method"].get<std::string>() + " " + r["path"].get<std::string>() + "?" + r["query"].get<std::string>();
    // The range and the If-Match value join the line for GETs. If-Match carries the ETag from the
    // HEAD, so a source that changes during the transfer is refused instead of mixed into the
    // copy.
    if (r["method"] == "GET") line += " " + r["headers"]["range"].get<std::string>() + " " + r["headers"]["if-match"].get<std::string>();
    seen.push_back(line);
  }
  // The complete sequence is compared. It shows that the refused part is not sent again, that the
  // second part is not read after the failure, and that the abort comes last; without it the
  // unfinished upload would stay in the destination bucket.
  EXPECT_EQ(seen, (std::vector<std::string>{"HEAD /src/big?", "POST /dst/copy?uploads=",
                                            "GET /src/big? bytes=0-5242879 \"e1\"", "PUT /dst/copy?partNumber=1&uploadId=up-9",
                                            "DELETE /dst/copy?uploadId=up-9"}));
}

TEST_F(S3Faults, SyncDownRefusesKeysThatLeaveTheFolderBeforeTouchingIt) {
  TempDir local{"calderix-sync."};
  std::ofstream(local / "extra.txt") << "e";
  // One key climbs out of the folder with "..", the other holds a backslash, which some systems
  // read as a folder separator.
  for (const char* key : {"photos/../x", "photos/a\\b"}) {
    SCOPED_TRACE(key);
    fake->reset();
    std::string listing = kListing;
    // The harmless photos/ok.txt is listed ahead of the bad key, so a sync that checked keys one
    // by one while downloading would already have written it.
    listing.replace(listing.find("{{keys}}"), 8,
                    std::string("<Contents><Key>photos/ok.txt</Key><Size>1</Size></Contents><Contents><Key>") + key +
                        "</Key><Size>1</Size></Contents>");
    route("GET", "^/b/?$", 200, listing);
    // Drops the 7 characters of "photos/", because the sentence names the path relative to the
    // synced folder, for example "../x".
    const std::string relative = std::string(key).substr(7);
    EXPECT_EQ(refused("sync_folder", {{"profile", "eu"}, {"bucket", "b"}, {"localPath", local.path().string()},
                                      {"remotePath", "photos"}, {"direction", "down"}, {"mirrorSync", true}}),
              "Unsafe object path: " + relative);
    for (auto& r : sent()) EXPECT_EQ(r["method"], "GET") << r["path"];
    EXPECT_EQ(sent().size(), 2u);
    // The extra local file is still there and ok.txt is not: the refusal came before both the
    // mirror's deletions and the downloads.
    EXPECT_TRUE(std::filesystem::exists(local / "extra.txt"));
    EXPECT_FALSE(std::filesystem::exists(local / "ok.txt"));
  }
}

namespace {

// A listing page of the given keys; truncated pages end with "{{token}}" for the fake's paging.
std::string list_page_xml(const std::vector<std::string>& keys, bool truncated, const std::string& extra = "",
                          bool paged = true) {
  std::string xml = "<ListBucketResult><Name>b</Name>";
  for (const auto& k : keys) xml += "<Contents><Key>" + k + "</Key><Size>1</Size></Contents>";
  // The parameter extra goes in ahead of the place for the token, so a page can carry a token of
  // the test's choosing. With paged false no placeholder is written, as a plain route needs.
  return xml + "<IsTruncated>" + (truncated ? "true" : "false") + "</IsTruncated>" + extra +
         (paged ? "{{token}}" : "") + "</ListBucketResult>";
}

// The browser's listing bounds, narrowed for one test and put back after it.
struct NarrowedBounds {
  // Copies the bounds when the object is made, so it has to be created before the test changes
  // them.
  s3::BrowseBounds saved = s3::browse_bounds();
  // The bounds are shared by the whole process. Restoring them in the destructor also covers a
  // test that returns early from a failed ASSERT.
  ~NarrowedBounds() { s3::browse_bounds() = saved; }
};

}  // namespace

// A peer that repeats a token (or alternates two) would keep a listing going for ever, or end it
// early as if whole: the listing stops at the first token seen again, with a sentence.
TEST_F(S3Faults, ListingsStopAtATokenSeenBefore) {
  // In the first case token-0 leads back to the same page, so the second answer repeats the token:
  // 2 requests, 2 keys. In the second the two pages lead to each other, and the third answer
  // brings the first token again: 3 and 3. In the last a truncated page names no successor, so the
  // listing stops after 1.
  const struct {
    const char* name;
    Json pages;
    std::size_t requests;
    const char* sentence;
  } cases[] = {
      {"repeated", {list_page_xml({"p/a/x"}, true, "<NextContinuationToken>token-0</NextContinuationToken>")}, 2,
       "S3 sent a continuation token it had already sent, after 2 keys; the listing stopped before its end."},
      {"alternating",
       {list_page_xml({"p/a/x"}, true), list_page_xml({"p/a/y"}, true, "<NextContinuationToken>token-0</NextContinuationToken>")},
       3, "S3 sent a continuation token it had already sent, after 3 keys; the listing stopped before its end."},
      {"truncated without a token", {list_page_xml({"p/a/x"}, true)}, 1,
       "S3 said the listing goes on after 1 keys but named no next page; the listing stopped before its end."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->reset();
    fake->route("s3", {{"method", "GET"}, {"path", "^/b/?$"}, {"pages", c.pages},
                       {"tokenParam", "continuation-token"}, {"tokenField", "NextContinuationToken"}});
    EXPECT_EQ(refused("calculate_folder_size", {{"profile", "eu"}, {"bucket", "b"}, {"prefix", "p/"}}), c.sentence);
    EXPECT_EQ(sent().size(), c.requests);
    // Starts again with an empty record, so the second command is counted on its own and gets the
    // first page first.
    fake->reset();
    fake->route("s3", {{"method", "GET"}, {"path", "^/b/?$"}, {"pages", c.pages},
                       {"tokenParam", "continuation-token"}, {"tokenField", "NextContinuationToken"}});
    // The copy passes the same sentence on behind its own opening words. An equal number of
    // requests proves that no PUT followed.
    EXPECT_EQ(refused("copy_objects_folder", {{"jobId", "j"}, {"profile", "eu"}, {"sourceBucket", "b"}, {"sourcePrefix", "p/"},
                                              {"destBucket", "d"}, {"destPrefix", "q/"}}),
              std::string("Failed to list objects: ") + c.sentence);
    EXPECT_EQ(sent().size(), c.requests);  // nothing is copied from a listing that is not whole
  }
}

// A listing without end (every page names a new token) is cut by the bound of keys or of time.
TEST_F(S3Faults, GlobSearchAndFolderSizeAreBounded) {
  // Fifty pages of one key each, all marked as truncated: far more than either bound lets through,
  // and with one key a page the number of requests equals the number of keys scanned.
  Json pages = Json::array();
  for (int i = 0; i < 50; ++i) pages.push_back(list_page_xml({"p/a/k" + std::to_string(i)}, true));
  // Has to live until the end of the test, since the loop overwrites the shared bounds on each
  // round.
  NarrowedBounds restore;
  const struct {
    s3::ListBounds bounds;
    std::size_t requests;
  } cases[] = {{{.max_keys = 3}, 3}, {{.max_time = std::chrono::nanoseconds(1)}, 1}};
  for (const auto& c : cases) {
    s3::browse_bounds().search = c.bounds;
    s3::browse_bounds().folder_size = c.bounds;
    fake->reset();
    fake->route("s3", {{"method", "GET"}, {"path", "^/b/?$"}, {"pages", pages},
                       {"tokenParam", "continuation-token"}, {"tokenField", "NextContinuationToken"}});
    // The glob would match each of the listed keys, but what was found so far is not passed off as
    // a full result: the search is refused and says how far it came.
    const std::string search = refused("search_objects", {{"profile", "eu"}, {"bucket", "b"}, {"query", "p/*/k*"}, {"glob", true}});
    EXPECT_EQ(search.rfind(fmt::format("The search stopped after scanning {} keys, before the end of the bucket", c.requests), 0), 0u)
        << search;
    EXPECT_EQ(sent().size(), c.requests);
    fake->reset();
    fake->route("s3", {{"method", "GET"}, {"path", "^/b/?$"}, {"pages", pages},
                       {"tokenParam", "continuation-token"}, {"tokenField", "NextContinuationToken"}});
    const std::string size = refused("calculate_folder_size", {{"profile", "eu"}, {"bucket", "b"}, {"prefix", "p/"}});
    EXPECT_EQ(size.rfind(fmt::format("Stopped counting after {} keys: the folder is larger than can be measured here", c.requests), 0), 0u)
        << size;
    EXPECT_EQ(sent().size(), c.requests);
  }
}

// Keys come back byte for byte (a carriage return, "+", a space) because every listing asks S3 to
// URL-encode them; the folder view passes the page's continuation token on.
TEST_F(S3Faults, ListedKeysAreUrlDecodedAndListObjectsPages) {
  // The parts of the key decode as %2F to a slash, %0D to a carriage return, + to a space and %2B
  // to a plus. A raw carriage return would be turned into a line feed by XML's line-end rules, so
  // it can come through just in encoded form.
  route("GET", "^/b/?$", 200,
        "<ListBucketResult><EncodingType>url</EncodingType><Prefix>d%2F</Prefix>"
        "<CommonPrefixes><Prefix>d%2Fsub%0D%2F</Prefix></CommonPrefixes>"
        "<Contents><Key>d%2Fa%0Db+c%2B.txt</Key><Size>1</Size></Contents>"
        "<IsTruncated>true</IsTruncated><NextContinuationToken>next+1</NextContinuationToken></ListBucketResult>");
  const Json listing = ok("list_objects", {{"profile", "eu"}, {"bucket", "b"}, {"prefix", "d/"}, {"continuationToken", "abc"}});
  // One common prefix and one object: the folder comes first and is decoded in the same way as the
  // key.
  ASSERT_EQ(listing["objects"].size(), 2u);
  EXPECT_EQ(listing["objects"][0]["key"], "d/sub\r/");
  EXPECT_EQ(listing["objects"][1]["key"], "d/a\rb c+.txt");
  EXPECT_EQ(listing["next_continuation_token"], "next+1");  // tokens are not encoded
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  const std::string query = requests[0]["query"];
  EXPECT_NE(query.find("encoding-type=url"), std::string::npos) << query;
  // The token the caller passed in goes out with the request, while the token in the answer is
  // handed back for the next one.
  EXPECT_NE(query.find("continuation-token=abc"), std::string::npos) << query;
  EXPECT_NE(query.find("delimiter=%2F"), std::string::npos) << query;
}

// S3 keys hold at most 1,024 bytes of UTF-8: a copy (Duplicate, paste) that would make a longer
// one is refused with a sentence before anything is copied.
TEST_F(S3Faults, CopiesRefuseKeysPast1024Bytes) {
  // 4 bytes for "dir/", 1,020 for the name and 2 for the accented letter make 1,026. The limit
  // counts bytes, not characters, of which there are 1,025.
  const std::string name(1020, 'n');
  EXPECT_EQ(refused("copy_object_file", {{"jobId", ""}, {"profile", "eu"}, {"sourceBucket", "b"}, {"sourceKey", "k"},
                                         {"destBucket", "b"}, {"destKey", "dir/" + name + "\u00e9"}}),
            "The new key would be 1026 bytes long; S3 keys hold at most 1,024 bytes. Choose a shorter name.");
  EXPECT_TRUE(sent().empty());
  // The short key would fit: 31 bytes of new prefix and 5 of name. The long one comes to 31 +
  // 1,000 = 1,031, and it stops the whole copy, since the single request shows that the short key
  // was not copied either.
  route("GET", "^/b/?$", 200, list_page_xml({"src/short", "src/" + std::string(1000, 'x')}, false, "", false));
  route("PUT", "^/b/", 200, "<CopyObjectResult><ETag>x</ETag></CopyObjectResult>");
  EXPECT_EQ(refused("copy_objects_folder", {{"jobId", "j"}, {"profile", "eu"}, {"sourceBucket", "b"}, {"sourcePrefix", "src/"},
                                            {"destBucket", "b"}, {"destPrefix", std::string(30, 'd') + "/"}}),
            "The new key would be 1031 bytes long; S3 keys hold at most 1,024 bytes. Choose a shorter name.");
  EXPECT_EQ(sent().size(), 1u);  // the measuring listing only
  // Exactly 1,024 bytes is still allowed.
  EXPECT_EQ(ok("copy_object_file", {{"jobId", ""}, {"profile", "eu"}, {"sourceBucket", "b"}, {"sourceKey", "k"},
                                    {"destBucket", "b"}, {"destKey", std::string(1024, 'k')}}),
            Json(true));
}

// An upload whose answer is cut may have been stored all the same: S3 is asked (HEAD with the
// size and the ETag the bytes give) before the upload is called failed.
TEST_F(S3Faults, AnUploadWhoseAnswerWasCutIsCheckedBeforeItFails) {
  TempDir dir{"calderix-cut-upload."};
  std::ofstream(dir / "hello.txt") << "hello";  // MD5 5d41402abc4b2a76b9719d911017c592
  const Json a = {{"accountId", ""}, {"provider", "aws"}, {"profile", "eu"}, {"bucket", "b"}, {"prefix", "docs/"},
                  {"paths", {(dir / "hello.txt").string()}}, {"enableActivityLog", false}};
  // The HEAD has to agree on both counts, the MD5 of the bytes as ETag and the length of 5. If
  // either differs, the stored object is not this upload, and the failure stands.
  const struct {
    const char* etag;
    const char* length;
    const char* sentence;  // none: the upload is done
  } cases[] = {{"\"5d41402abc4b2a76b9719d911017c592\"", "5", nullptr},
               {"\"00000000000000000000000000000000\"", "5", "Failed to upload docs/hello.txt: response error"},
               {"\"5d41402abc4b2a76b9719d911017c592\"", "4", "Failed to upload docs/hello.txt: response error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.etag);
    fake->reset();
    // Ten cuts are more than the attempts made, so no retry of the PUT gets a whole answer and the
    // HEAD alone decides.
    fake->fault({{"kind", "cut"}, {"service", "s3"}, {"operation", "PUT /b/docs/hello.txt"}, {"count", 10}});
    route("HEAD", "^/b/docs/hello.txt$", 200, "", {{"etag", c.etag}, {"content-length", c.length}});
    if (c.sentence) EXPECT_EQ(refused("upload_paths", a), c.sentence);
    else EXPECT_TRUE(ok("upload_paths", a).is_null());
    const auto requests = sent();
    ASSERT_FALSE(requests.empty());
    // The check comes last, after the final PUT attempt; asked earlier, it could miss an object
    // that a retry had stored.
    EXPECT_EQ(requests.back()["method"], "HEAD");
    EXPECT_EQ(requests.front()["method"], "PUT");
  }
  // The same for the bytes a page sends.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("upload_file ") + c.etag);
    fake->reset();
    fake->fault({{"kind", "cut"}, {"service", "s3"}, {"operation", "PUT /b/docs/hello.txt"}, {"count", 10}});
    route("HEAD", "^/b/docs/hello.txt$", 200, "", {{"etag", c.etag}, {"content-length", c.length}});
    // The five numbers are the bytes of "hello", so the same ETag and length apply as for the
    // file.
    const Json args = {{"profile", "eu"}, {"bucket", "b"}, {"key", "docs/hello.txt"}, {"body", {104, 101, 108, 108, 111}},
                       {"contentType", ""}};
    // This command's sentence names no key, which is why the text from the table is not used here
    // and merely tells that a failure is expected.
    if (c.sentence) EXPECT_EQ(refused("upload_file", args), "Failed to upload file: response error");
    else EXPECT_EQ(ok("upload_file", args), Json(true));
    EXPECT_EQ(sent().back()["method"], "HEAD");
  }
}

// One fault, one sentence, on every transfer path too: a download to a file, dropped files (a
// single PutObject and a multipart upload), a folder sync, an archive and a server copy each tell
// a signed-out SSO profile, a failing credential_process and AWS out of reach in the sentence
// every family gives them, never as "dispatch failure".
TEST_F(S3Faults, TransferPathsTellSharedFaultsInTheSharedSentences) {
  TempDir dir{"calderix-transfer-faults."};
  std::ofstream(dir / "hello.txt") << "hello";
  std::filesystem::resize_file(dir / "hello.txt", 5);
  std::ofstream(dir / "big.bin").close();
  // Grows the empty file to 67,108,865 bytes without writing its contents from the test.
  std::filesystem::resize_file(dir / "big.bin", (64u << 20) + 1);  // past the single-PUT limit: multipart
  TempDir sync_dir{"calderix-transfer-faults-sync."};
  std::ofstream(sync_dir / "s.txt") << "s";
  {
    // Appends, so the profiles from SetUp stay usable. The block closes the stream, which puts the
    // text on disk before a command reads it.
    std::ofstream config(home.home() / ".aws" / "config", std::ios::app);
    // The command writes a reason to standard error and exits with 3; the expected sentence has to
    // show both. The profile sso names its start URL itself, while lapsed goes through the session
    // corp.
    config << "[profile process]\nregion = eu-west-1\ncredential_process = /bin/sh -c \"echo keys gone >&2; exit 3\"\n"
           << "[profile sso]\nregion = eu-west-1\nsso_start_url = https://corp.awsapps.example/start\n"
           << "sso_region = eu-west-1\nsso_account_id = 123456789012\nsso_role_name = ReadOnly\n"
           << "[profile lapsed]\nregion = eu-west-1\nsso_session = corp\nsso_account_id = 123456789012\n"
           << "sso_role_name = ReadOnly\n[sso-session corp]\nsso_start_url = https://corp.awsapps.example/start\n"
           << "sso_region = eu-west-1\n";
  }
  std::filesystem::create_directories(home.home() / ".aws/sso/cache");
  // Just the session corp gets a cached token, and its date is long past. So lapsed finds an
  // expired token, while sso, whose cache file goes by its start URL, finds none.
  std::ofstream(aws::sso_token_cache_path(home.home().string(), "corp"))
      << R"({"accessToken": "old", "expiresAt": "2020-01-01T00:00:00Z"})";
  // A loopback port nothing listens on.
  std::string closed_url;
  {
    // The listener picks a port and gives it up at the end of the block, so a connection to the
    // address is refused at once instead of waiting for a timeout.
    LoopbackListener closed;
    closed_url = "http://127.0.0.1:" + std::to_string(closed.port);
  }

  struct Path {
    const char* name;
    std::string action;  // the action's words in the shared sentences
    // Builds the arguments for a given profile, so one row serves all the faults. The lambdas hold
    // the two folders by reference, which is fine as long as the table does not outlive them.
    std::function<Json(const std::string& profile)> args;
    const char* command;
  };
  // Six ways to move data, each run against five faults. The two uploads share a command and
  // differ by file: the small one goes as a single PUT, the large one in parts.
  const Path paths[] = {
      {"download to a file", "download photos/a.txt",
       [&](const std::string& p) { return Json{{"profile", p}, {"bucket", "b"}, {"key", "photos/a.txt"}, {"path", (dir / "a.txt").string()}}; },
       "download_file_to_path"},
      {"dropped file", "upload docs/hello.txt",
       [&](const std::string& p) {
         return Json{{"accountId", ""}, {"provider", "aws"}, {"profile", p}, {"bucket", "b"}, {"prefix", "docs/"},
                     {"paths", {(dir / "hello.txt").string()}}, {"enableActivityLog", false}};
       },
       "upload_paths"},
      {"dropped file, multipart", "upload docs/big.bin",
       [&](const std::string& p) {
         return Json{{"accountId", ""}, {"provider", "aws"}, {"profile", p}, {"bucket", "b"}, {"prefix", "docs/"},
                     {"paths", {(dir / "big.bin").string()}}, {"enableActivityLog", false}};
       },
       "upload_paths"},
      {"folder sync", "list the objects to sync",
       [&](const std::string& p) {
         return Json{{"profile", p}, {"bucket", "b"}, {"localPath", sync_dir.path().string()}, {"remotePath", "photos"},
                     {"direction", "up"}, {"mirrorSync", false}};
       },
       "sync_folder"},
      {"archive", "download photos/a.txt",
       [&](const std::string& p) {
         return Json{{"profile", p}, {"bucket", "b"}, {"keys", {"photos/a.txt"}}, {"prefix", "photos/"}, {"format", "zip"}};
       },
       "compress_objects"},
      {"server copy", "list objects",
       [&](const std::string& p) {
         return Json{{"jobId", "j"}, {"profile", p}, {"sourceBucket", "b"}, {"sourcePrefix", "photos/"},
                     {"destBucket", "c"}, {"destPrefix", "copy/"}};
       },
       "copy_objects_folder"},
  };
  const struct {
    const char* fault;
    std::string profile;
    std::string endpoint;  // empty: the fake's
    // Takes the action's words because the sentence for AWS out of reach names what was being
    // done; the other sentences ignore them and read the same on each path.
    std::function<std::string(const std::string& action)> expected;
    Json answer = nullptr;  // what S3 answers every request with; null: nothing set
  } faults[] = {
      {"SSO token missing", "sso", "",
       [](const std::string&) {
         return std::string("AWS profile 'sso' is not signed in: it has no cached SSO token. Run `aws sso login "
                            "--profile sso`, then try again.");
       }},
      {"SSO token expired", "lapsed", "",
       [](const std::string&) {
         return std::string("The SSO token of AWS profile 'lapsed' has expired. Run `aws sso login --profile lapsed`, "
                            "then try again.");
       }},
      // 'eu' has access keys: the step for them, not a sign-in.
      {"S3 says the token expired", "eu", "",
       [](const std::string&) {
         return std::string("AWS profile 'eu' is not authenticated: AWS did not accept its access keys (expired or "
                            "not valid). Update them with `aws configure --profile eu`, then try again.");
       },
       Json{{"kind", "error"}, {"service", "s3"}, {"code", "ExpiredToken"}, {"status", 400},
            {"message", "The provided token has expired."}, {"count", 1000}}},
      {"credential_process failed", "process", "",
       [](const std::string&) {
         return std::string("The credential_process of AWS profile 'process' failed with exit status 3: keys gone.");
       }},
      {"AWS out of reach", "eu", closed_url,
       [](const std::string& action) { return "Could not reach AWS to " + action + ". Check your network connection."; }},
  };
  // The endpoint changes while the commands object is already built, so the variable has to be
  // read when a command runs and not once at the start. Each round sets it anew, and TearDown
  // removes it.
  for (const auto& f : faults) {
    ::setenv("AWS_ENDPOINT_URL_S3", (f.endpoint.empty() ? fake->url() : f.endpoint).c_str(), 1);
    for (const Path& path : paths) {
      SCOPED_TRACE(std::string(f.fault) + " / " + path.name);
      // The fault is set for each path and dropped after it, so what is left of its count of 1,000
      // does not reach the next path. A count that high also outlasts the retries.
      if (!f.answer.is_null()) fake->fault(f.answer);
      EXPECT_EQ(refused(path.command, path.args(f.profile)), f.expected(path.action));
      if (!f.answer.is_null()) fake->reset();
    }
    // The bucket list says a needed sign-in or refused keys in the same words.
    if (f.expected("").find("aws sso login") != std::string::npos ||
        f.expected("").find("is not authenticated") != std::string::npos) {
      // Reached by the three faults about sign-in or refused keys. Their sentences do not use the
      // action, so an empty one can be passed.
      SCOPED_TRACE(std::string(f.fault) + " / bucket list");
      if (!f.answer.is_null()) fake->fault(f.answer);
      EXPECT_EQ(refused("list_aws_profile_buckets", {{"profile", f.profile}}), f.expected(""));
      if (!f.answer.is_null()) fake->reset();
    }
  }
}

// A profile in neither AWS file is named before S3's region or endpoint is worked out, as in
// every other family, and nothing is sent.
TEST_F(S3Faults, AProfileInNeitherFileIsNamedFirst) {
  const std::string aws = (home.home() / ".aws").string();
  // The sentence gives the full paths of both files, so the expected text is built from the
  // temporary home.
  const std::string sentence = "AWS profile 'ghost' was not found in " + aws + "/config or " + aws +
                               "/credentials. Check the profile name.";
  EXPECT_EQ(refused("list_objects", {{"profile", "ghost"}, {"bucket", "b"}, {"prefix", ""}}), sentence);
  // A command outside S3 must give the very same sentence, even though a region is passed to it.
  EXPECT_EQ(refused("list_log_groups", {{"profile", "ghost"}, {"region", "eu-west-1"}}), sentence);
  // No S3 request was recorded: the profile is looked up before anything goes over the wire.
  EXPECT_TRUE(sent().empty());
}

}  // namespace s3_faults_itest
