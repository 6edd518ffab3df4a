// The S3 browser commands against s3rver, a real S3 peer on loopback started by
// tools/services.d/s3rver.sh: listings, search, folder sizes, metadata, content, links and
// the bucket and object operations, from the dispatcher to the peer's answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <optional>

#include "aws/loaders.hpp"
#include "core/text/base64.hpp"
#include "s3/parquet_fixture.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3rver_fixture.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace s3_browser_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Adds nothing to S3rverTest: it gives these tests a suite name of their own, and what they share
// comes from that base.
class S3Browser : public S3rverTest {};

}  // namespace

TEST_F(S3Browser, ListsOneLevelFoldersFirstAndPagesEveryKey) {
  // The keys are awkward neighbours in a folder view: an object "logs" beside keys under logs/, a
  // sibling logs-old/ that starts with the same letters, and photos/, an object that is itself a
  // folder marker.
  for (const char* k : {"top.txt", "logs", "logs/a.gz", "logs/2024/b.gz", "logs-old/c", "photos/", "photos/p1.jpg"}) put(k);
  Json top = ok("list_objects", args({{"prefix", ""}}));
  EXPECT_EQ(top["message"], "Objects listed successfully");
  EXPECT_TRUE(top["success"].get<bool>());
  EXPECT_TRUE(top["next_continuation_token"].is_null());
  // Folders come first, then objects, each group in byte order: "-" (0x2D) sorts before "/"
  // (0x2F), which puts logs-old/ ahead of logs/.
  EXPECT_EQ(keys(top["objects"]), (Keys{"logs-old/", "logs/", "photos/", "logs", "top.txt"}));
  // Comparing the dumped text pins the order of the fields too, along with the empty date and the
  // null storage class that a folder carries.
  EXPECT_EQ(top["objects"][0].dump(),
            R"({"key":"logs-old/","size":0,"last_modified":"","is_folder":true,"storage_class":null})");
  // Index 4 is top.txt, after three folders and the object logs; put without a body stores one
  // byte.
  EXPECT_EQ(top["objects"][4]["size"], 1);
  EXPECT_EQ(top["objects"][4]["last_modified"].get<std::string>().back(), 'Z');

  // A prefix is matched as text, not as a folder name, so "logs" without a slash also brings
  // logs-old/. The next listing leaves out the marker photos/, since it is the folder being looked
  // at.
  EXPECT_EQ(keys(ok("list_objects", args({{"prefix", "logs"}}))["objects"]), (Keys{"logs-old/", "logs/", "logs"}));
  EXPECT_EQ(keys(ok("list_objects", args({{"prefix", "photos/"}}))["objects"]), (Keys{"photos/p1.jpg"}));

  // The recursive listing of the same prefix keeps the marker photos/ and flags it as a folder.
  Json marker = ok("list_objects_recursive", args({{"prefix", "photos/"}}));
  EXPECT_EQ(marker["message"], "Objects listed recursively");
  EXPECT_EQ(keys(marker["objects"]), (Keys{"photos/", "photos/p1.jpg"}));
  EXPECT_TRUE(marker["objects"][0]["is_folder"].get<bool>());

  // Page by page with maxKeys 2, passing the token back until it is null. (The peer orders
  // keys by its folder walk, so this part keeps to one folder.)
  for (const char* k : {"page/a", "page/b", "page/c", "page/d", "page/e", "page/f", "page/g"}) put(k);
  Keys all;
  // A null token asks for the first page, so the loop needs no special first call.
  Json token = nullptr;
  int pages = 0;
  do {
    Json page = ok("list_objects_recursive", args({{"prefix", "page/"}, {"continuationToken", token}, {"maxKeys", 2}}));
    EXPECT_LE(page["objects"].size(), 2u);
    for (auto& k : keys(page["objects"])) all.push_back(k);
    token = page["next_continuation_token"];
    // The count also ends the loop after ten pages if the token does not turn null, so a paging
    // mistake fails the checks below instead of hanging the test.
    ++pages;
  } while (!token.is_null() && pages < 10);
  EXPECT_EQ(all, (Keys{"page/a", "page/b", "page/c", "page/d", "page/e", "page/f", "page/g"}));
  // Seven keys at two a page make pages of 2, 2, 2 and 1; the fourth one must bring the null
  // token, with no empty fifth page.
  EXPECT_EQ(pages, 4);
  EXPECT_TRUE(ok("list_objects_recursive", args({{"prefix", "a/b/"}, {"maxKeys", 1}}))["objects"].empty());
}

TEST_F(S3Browser, ListingFailuresUseTheirTwoRenderings) {
  // Written out in full because the bucket has to be one that does not exist, not the one the
  // fixture made.
  const Json missing = {{"profile", "peer"}, {"bucket", "no-such-bucket-here"}, {"prefix", ""}};
  const std::string level = refused("list_objects", missing);
  // The level listing answers with S3's own error code and also writes it to the log, while the
  // recursive listing and the search answer just "service error".
  EXPECT_EQ(level.rfind("Failed to list objects: service error: NoSuchBucket", 0), 0u) << level;
  EXPECT_NE(home.log_text().find("list_objects failed: service error: NoSuchBucket"), std::string::npos);
  EXPECT_EQ(refused("list_objects_recursive", missing), "Failed to list objects recursively: service error");
  EXPECT_EQ(refused("search_objects", {{"profile", "peer"}, {"bucket", "no-such-bucket-here"}, {"query", "x"}}),
            "Failed to search objects: service error");
  // Leaving prefix out is an error, while an empty prefix is a valid request for the top level, as
  // the listing test above makes.
  EXPECT_EQ(refused("list_objects", {{"profile", "peer"}, {"bucket", bucket}}),
            "command list_objects missing required key prefix");
}

TEST_F(S3Browser, SearchesFileNamesOrWholeKeysByGlob) {
  // Fifteen keys, which the last check of this test counts. Some differ just in case or in depth,
  // and some hold bare braces, so that a glob that is too loose finds too much.
  for (const char* k : {"2024/report-final.pdf", "REPORTS/q1/Weekly-Report.txt", "report/index.html", "reports/",
                        "logs/a.gz", "logs/2024/a.gz", "logs/A.GZ", "logs/2023/x.csv", "logs/2024/y.csv", "a}", "b",
                        "c}", "a{b", "a/b.txt", "a/b.txt.bak"}) {
    put(k);
  }
  const struct {
    const char* query;
    bool glob;
    Keys expected;
  } cases[] = {
      {"report", false, {"2024/report-final.pdf", "REPORTS/q1/Weekly-Report.txt"}},
      {"logs/*.gz", true, {"logs/a.gz"}},
      {"logs/{2023,2024}/*.csv", true, {"logs/2023/x.csv", "logs/2024/y.csv"}},
      {"{a,{b,c}}", true, {"a}", "b", "c}"}},
      {"a{b", true, {"a{b"}},
      {"a/b.txt", true, {"a/b.txt"}},
      {"logs/*/", true, {}},
      {"nothing-like-this", false, {}},
  };
  for (const auto& c : cases) {
    // The search answers a bare array, so keys gets the whole answer and not an "objects" field.
    Json found = ok("search_objects", args({{"query", c.query}, {"glob", c.glob}}));
    EXPECT_EQ(keys(found), c.expected) << c.query;
  }
  // An empty query finds the whole bucket, the folder marker reports/ included, and a null glob is
  // accepted as if it were not given.
  EXPECT_EQ(ok("search_objects", args({{"query", ""}, {"glob", nullptr}})).size(), 15u);
}

TEST_F(S3Browser, FolderSizesSumEverythingBelowEachFolder) {
  put("data/a.csv", std::string(10, 'a'));
  put("data/x/1", std::string(5, 'b'));
  put("data/x/y/2", std::string(7, 'c'));
  put("data/z/", "");
  put("logs/a/1", "123");
  put("logs-old/b", "1234");
  // data/x/ adds up 5 bytes at its own level and 7 one level deeper. data/a.csv lies directly in
  // the prefix and belongs to no folder below it, so its 10 bytes appear nowhere, while the empty
  // marker data/z/ still gets an entry of 0.
  EXPECT_EQ(ok("calculate_folder_size", args({{"prefix", "data/"}})), (Json{{"data/x/", 12}, {"data/z/", 0}}));
  // Without a closing slash the prefix takes in both siblings, and the totals are kept apart by
  // the text up to the next slash: 3 bytes and 4 bytes.
  EXPECT_EQ(ok("calculate_folder_size", args({{"prefix", "logs"}})), (Json{{"logs/", 3}, {"logs-old/", 4}}));
  // A prefix that matches nothing gives an empty object, not an error.
  EXPECT_EQ(ok("calculate_folder_size", args({{"prefix", "none/"}})), Json::object());
}

TEST_F(S3Browser, MetadataAndStatOfOneObject) {
  put("meta/a.txt", "hello", {{"x-amz-meta-original-key", "docs/a.txt"}});
  Json meta = ok("head_object", args({{"key", "meta/a.txt"}}));
  // The two entries are original-key, with its x-amz-meta- prefix taken off, and Last-Modified,
  // which the stat answer is compared with below.
  ASSERT_EQ(meta.size(), 2u) << meta.dump();
  EXPECT_EQ(meta["original-key"], "docs/a.txt");
  Json stat = ok("stat_object", args({{"key", "meta/a.txt"}}));
  EXPECT_EQ(stat["key"], "meta/a.txt");
  EXPECT_EQ(stat["size"], 5);
  EXPECT_FALSE(stat["is_folder"].get<bool>());
  EXPECT_EQ(stat["last_modified"], meta["Last-Modified"]);
  // For a missing object stat_object answers null where head_object refuses. Later tests rely on
  // the null to tell that a key is gone.
  EXPECT_TRUE(ok("stat_object", args({{"key", "meta/none"}})).is_null());
  EXPECT_EQ(refused("head_object", args({{"key", "meta/none"}})), "Failed to get object metadata: service error");
}

TEST_F(S3Browser, ContentPreviewAndSignedLink) {
  put("t/ok.txt", "h\xC3\xA9llo");
  put("t/latin1.txt", "hello\xE9t");
  put("t/empty.txt", "");
  put("t/name \"quoted\".txt", "q");
  EXPECT_EQ(ok("get_file_content", args({{"key", "t/ok.txt"}})), "h\xC3\xA9llo");
  EXPECT_EQ(ok("get_file_content", args({{"key", "t/empty.txt"}})), "");
  // Index 5 is the byte E9. It opens a three-byte UTF-8 sequence, but the "t" after it cannot
  // continue one, so one byte is reported as invalid.
  EXPECT_EQ(refused("get_file_content", args({{"key", "t/latin1.txt"}})),
            "File content is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 5");
  EXPECT_EQ(refused("get_file_content", args({{"key", "t/none"}})), "Failed to get object: service error");

  // The preview arrives as binary with one byte ahead of the content, zero in the cases here, so
  // even an empty object gives a one-byte answer.
  auto bytes = [](const Json& j) { return std::string(j.get_binary().begin(), j.get_binary().end()); };
  // Three bytes of content are "h" and the two bytes of the accented letter. The length 4 has to
  // be passed, since the leading zero byte would end a plain C string at once.
  EXPECT_EQ(bytes(ok("get_file_preview", args({{"key", "t/ok.txt"}, {"maxBytes", 3}}))), std::string("\0h\xC3\xA9", 4));
  EXPECT_EQ(bytes(ok("get_file_preview", args({{"key", "t/empty.txt"}}))), std::string("\0", 1));
  // A range of an empty object cannot be met: its ranged preview is empty, never a failure.
  EXPECT_EQ(bytes(ok("get_file_preview", args({{"key", "t/empty.txt"}, {"maxBytes", 100}}))), std::string("\0", 1));
  EXPECT_EQ(refused("get_file_preview", args({{"key", "t/ok.txt"}, {"maxBytes", -1}})).rfind("invalid args `maxBytes`", 0), 0u);

  // An expiresIn of 0 falls back to one hour, 3600 seconds, and the key's spaces and quotes have
  // to survive the signing.
  const std::string url = ok("get_signed_url", args({{"key", "t/name \"quoted\".txt"}, {"expiresIn", 0}}));
  EXPECT_NE(url.find("X-Amz-Expires=3600"), std::string::npos) << url;
  int code = -1;
  // The headers go to standard output and the body is thrown away, but the request stays a GET: a
  // signature covers the method, so a HEAD would not match it.
  const std::string head = capture_output({"curl", "-s", "-D", "-", "-o", "/dev/null", url}, &code);
  EXPECT_NE(head.find("200 OK"), std::string::npos) << head;
  // The file name offered for saving is the part of the key after the last slash, with its quotes
  // escaped so that they do not end the header value early.
  EXPECT_NE(head.find("filename=\"name \\\"quoted\\\".txt\""), std::string::npos) << head;
  // One week is 7 x 24 x 3600 = 604,800 seconds and is still accepted; one second more is refused.
  EXPECT_NE(ok("get_signed_url", args({{"key", "a"}, {"expiresIn", 604800}})).get<std::string>().find("X-Amz-Expires=604800"),
            std::string::npos);
  EXPECT_EQ(refused("get_signed_url", args({{"key", "a"}, {"expiresIn", 604801}})),
            "Failed to build presigning config: `expires_in` must be no longer than one week");
  EXPECT_EQ(refused("get_signed_url", args({{"key", "a"}})), "command get_signed_url missing required key expiresIn");
}

TEST_F(S3Browser, FoldersCopiesRenamesAndTheTrash) {
  const struct {
    const char* path;
    const char* key;
  } folders[] = {{"reports/2024", "reports/2024/"}, {"reports/2025/", "reports/2025/"}};
  // A path with or without its closing slash becomes a key that ends in one, and stat finds that
  // key as an object of its own.
  for (const auto& f : folders) {
    EXPECT_EQ(ok("create_folder", args({{"folderPath", f.path}})), Json(true));
    EXPECT_FALSE(ok("stat_object", args({{"key", f.key}})).is_null()) << f.key;
  }
  put("a b.txt", "body", {{"x-amz-meta-keep", "yes"}});
  EXPECT_EQ(ok("copy_object", args({{"sourceKey", "a b.txt"}, {"destKey", "same.txt"}})), Json(true));
  EXPECT_EQ(ok("head_object", args({{"key", "same.txt"}}))["keep"], "yes");
  // A copy without metadata carries the source's metadata over, as the check above shows. Metadata
  // given here replaces the whole set instead of being merged, so "keep" must be gone.
  EXPECT_EQ(ok("copy_object", args({{"sourceKey", "a b.txt"}, {"destKey", "new.txt"}, {"metadata", {{"deleted-from", "dir"}}}})),
            Json(true));
  Json replaced = ok("head_object", args({{"key", "new.txt"}}));
  EXPECT_EQ(replaced["deleted-from"], "dir");
  EXPECT_FALSE(replaced.contains("keep"));
  EXPECT_EQ(refused("copy_object", args({{"sourceKey", "a"}, {"destKey", "b"}, {"metadata", 5}})).rfind("invalid args `metadata`", 0), 0u);
  EXPECT_EQ(refused("copy_object", args({{"sourceKey", "missing"}, {"destKey", "b"}})), "Failed to copy object: service error");

  EXPECT_EQ(ok("rename_object", args({{"oldKey", "a b.txt"}, {"newKey", "moved.txt"}})), Json(true));
  EXPECT_TRUE(ok("stat_object", args({{"key", "a b.txt"}})).is_null());
  EXPECT_EQ(ok("get_file_content", args({{"key", "moved.txt"}})), "body");
  // A rename is a copy followed by a delete, which is why a missing source is reported as a failed
  // copy.
  EXPECT_EQ(refused("rename_object", args({{"oldKey", "missing"}, {"newKey", "x"}})), "Failed to copy object: service error");

  EXPECT_EQ(ok("delete_object", args({{"key", "reports/2024/"}})), Json(true));
  EXPECT_TRUE(ok("stat_object", args({{"key", "reports/2024/"}})).is_null());

  for (int i = 0; i < 1001; ++i) put(".trash/k" + std::to_string(i));  // two listings of 1,000
  // The marker of the trash itself has to go too, while dir/.trash/x must stay: just the .trash/
  // at the top of the bucket is the trash.
  put(".trash/");
  put("dir/.trash/x");
  EXPECT_EQ(ok("delete_trash_folder", args()), Json(true));
  EXPECT_TRUE(ok("list_objects_recursive", args({{"prefix", ".trash/"}}))["objects"].empty());
  EXPECT_FALSE(ok("stat_object", args({{"key", "dir/.trash/x"}})).is_null());
  // Emptying a trash that is already empty succeeds, so the command can be repeated.
  EXPECT_EQ(ok("delete_trash_folder", args()), Json(true));
}

TEST_F(S3Browser, BucketsOfAProfileAndBucketOperations) {
  Json listed = ok("list_aws_profile_buckets", {{"profile", "peer"}});
  EXPECT_EQ(listed["profile"], "peer");
  EXPECT_EQ(listed["region"], "us-east-1");
  bool found = false;
  // The peer may hold other buckets as well, so the test looks for its own one and does not
  // compare the whole list.
  for (auto& b : listed["buckets"]) found = found || b == bucket;
  EXPECT_TRUE(found) << listed.dump();

  const std::string other = bucket + "-p";
  EXPECT_EQ(ok("create_bucket", {{"profile", "paris"}, {"bucket", other}}), Json(true));
  EXPECT_EQ(refused("create_bucket", {{"profile", "peer"}, {"bucket", "Bad Name"}}), "Failed to create bucket: service error");
  // One object is enough to make S3 refuse to delete the bucket, which keeps the fixture's bucket
  // in place.
  put("keep");
  EXPECT_EQ(refused("delete_bucket", args()), "Failed to delete bucket: service error");
  EXPECT_EQ(ok("delete_bucket", {{"profile", "paris"}, {"bucket", other}}), Json(true));
  // The bucket went with the call before, so a second delete is a failure, unlike a second
  // emptying of the trash.
  EXPECT_EQ(refused("delete_bucket", {{"profile", "paris"}, {"bucket", other}}), "Failed to delete bucket: service error");
}

TEST_F(S3Browser, ParquetPreviewFromDownloadToClose) {
  TempDir dir{"calderix-parquet-itest."};
  const std::string plain = (dir / "p.parquet").string();
  // One hundred rows, since the end of range is exclusive: ids 1 to 100, each with a JSON text
  // such as {"user": {"id": 7}} as its payload.
  write_parquet_fixture("COPY (SELECT i AS id, '{\"user\": {\"id\": ' || i || '}}' AS payload FROM range(1, 101) t(i)) TO '" +
                        plain + "' (FORMAT parquet)");
  const std::string bytes = read_file(plain);
  put("data/p.parquet", bytes);
  // The same bytes inside gzip, so both cases must give the same rows and differ just in the
  // compression they report.
  put("data/p.parquet.gz", gzip_bytes(bytes));
  put("data/p.csv", "a,b\n1,2\n");
  const struct {
    const char* key;
    const char* layer;
  } cases[] = {{"data/p.parquet", "none"}, {"data/p.parquet.gz", "gzip"}};
  for (const auto& c : cases) {
    // The key doubles as the request id, so the last progress event can be tied to this round and
    // not to the one before.
    Json opened = ok("open_parquet_preview", args({{"key", c.key}, {"requestId", c.key}}));
    EXPECT_EQ(opened["compression"], c.layer);
    ASSERT_EQ(opened["columns"].size(), 2u);
    auto events = commands->shell().events_named("parquet-preview-progress");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["requestId"], c.key);
    // The last event must report the download as complete, whichever number of events came before
    // it.
    EXPECT_EQ(events.back().payload["downloadedBytes"], events.back().payload["totalBytes"]);
    const std::string id = opened["sessionId"];
    // The query is passed as an array by position: page 2, 25 rows a page, id descending, an empty
    // list, and the JSON value user.id of payload read as BIGINT. Page 1 holds ids 100 to 76, so
    // this page starts at 75. Cell values arrive as text, numbers too.
    Json page = ok("query_parquet_preview",
                   {{"sessionId", id},
                    {"query", {2, 25, {"id", "desc"}, Json::array(), {{"payload", {"user", "id"}, "BIGINT"}}}}});
    EXPECT_EQ(page["totalRows"], 100);
    EXPECT_EQ(page["rows"][0]["id"], "75");
    EXPECT_EQ(page["rows"][0]["payload.user.id"], "75");
    Json keys = ok("discover_parquet_json_keys", {{"sessionId", id}, {"source", "payload"}, {"path", {"user"}}});
    EXPECT_EQ(keys.dump(), R"({"keys":[{"key":"id","dataType":"BIGINT"}],"truncated":false})");
    // The first close answers true; the second finds no such session and answers false instead of
    // failing. A query after that is told to reopen the file.
    EXPECT_EQ(commands->call_now("close_parquet_preview", {{"sessionId", id}}).value, Json(true));
    EXPECT_EQ(commands->call_now("close_parquet_preview", {{"sessionId", id}}).value, Json(false));
    EXPECT_EQ(refused("query_parquet_preview", {{"sessionId", id}, {"query", {{"page", 1}, {"pageSize", 25}}}}),
              "Parquet preview session expired. Reopen the file.");
  }
  // A file that is not Parquet downloads well and fails at its schema, while a missing key fails
  // at the download: the two sentences tell the steps apart.
  EXPECT_EQ(refused("open_parquet_preview", args({{"key", "data/p.csv"}, {"requestId", "r"}})),
            "Unable to read Parquet schema.");
  EXPECT_EQ(refused("open_parquet_preview", args({{"key", "data/none"}, {"requestId", "r"}})),
            "Unable to download Parquet file.");
}

TEST_F(S3Browser, DownloadsReplaceTheFileOnlyWhenComplete) {
  TempDir dir{"calderix-download."};
  put("d/a.bin", std::string(300000, 'a'));
  put("d/empty", "");
  const std::string target = (dir / "out.bin").string();
  std::ofstream(target) << "older and longer content that must go";
  // Uses call instead of ok, because the tests below look at the value of failures as well as of
  // successes.
  auto download = [&](const std::string& key, const std::string& path) {
    return commands->call("download_file_to_path", args({{"key", key}, {"path", path}}));
  };
  auto done = download("d/a.bin", target);
  ASSERT_TRUE(done.ok) << done.value;
  EXPECT_TRUE(done.value.is_null());
  EXPECT_EQ(read_file(target), std::string(300000, 'a'));
  // An empty object still replaces the file, leaving it with zero bytes.
  EXPECT_TRUE(download("d/empty", target).ok);
  EXPECT_EQ(read_file(target), "");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next download is tried.
  std::ofstream(target) << "kept";
  EXPECT_EQ(download("d/none", target).value, "Failed to get object from S3: service error");
  EXPECT_EQ(read_file(target), "kept");
  // Both failures come from the local side: a folder that does not exist, then a target that is
  // itself a folder.
  EXPECT_EQ(download("d/a.bin", (dir / "no/such/folder/x").string()).value,
            "Failed to create local file: No such file or directory");
  EXPECT_EQ(download("d/a.bin", dir.path().string()).value, "Failed to create local file: Is a directory");
  std::size_t files = 0;
  // One entry is left, out.bin itself, after two downloads that worked and three that failed.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no part file left behind
}

TEST_F(S3Browser, UploadsWholeAndInParts) {
  // Reading the characters as unsigned keeps bytes from 0x80 up as 128 to 255; as signed
  // characters they would turn into negative numbers, which are not bytes.
  auto bytes_of = [](const std::string& s) {
    Json a = Json::array();
    for (unsigned char c : s) a.push_back(c);
    return a;
  };
  EXPECT_EQ(ok("upload_file", args({{"key", "u/empty.json"}, {"body", Json::array()}, {"contentType", ""}})), Json(true));
  EXPECT_EQ(ok("stat_object", args({{"key", "u/empty.json"}}))["size"], 0);
  // 256 is the first number that does not fit in a byte, and it is refused as an argument instead
  // of being cut down to 0.
  EXPECT_EQ(refused("upload_file", args({{"key", "x"}, {"body", {1, 256}}, {"contentType", ""}})).rfind("invalid args `body`", 0),
            0u);

  // Bytes as Base64 text: stored exactly; both forms at once, or text that is not Base64, refused.
  const std::string raw("\x00\x01\xff\x80 bytes\n", 11);
  EXPECT_EQ(ok("upload_file", args({{"key", "u/b64.bin"}, {"bodyBase64", encode_base64(raw)}, {"contentType", ""}})),
            Json(true));
  {
    TempDir dir{"calderix-upload64."};
    ASSERT_TRUE(commands->call("download_file_to_path", args({{"key", "u/b64.bin"}, {"path", (dir / "b").string()}})).ok);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing the binary contents; the 12 MiB
    // check below does the same.
    EXPECT_TRUE(read_file(dir / "b") == raw);
  }
  EXPECT_EQ(refused("upload_file", args({{"key", "x"}, {"body", {1}}, {"bodyBase64", "AQ=="}, {"contentType", ""}})),
            "Give the bytes to upload once: as body or as bodyBase64, not both.");
  EXPECT_EQ(refused("upload_file", args({{"key", "x"}, {"bodyBase64", "not base64!"}, {"contentType", ""}})),
            "bodyBase64 is not padded Base64 text.");

  // A 12 MiB body as the pages send it: parts of 5 MiB, the last with the rest; the first part
  // as a list of numbers, the others as Base64.
  const std::size_t part = 5242880;
  std::string body(12u << 20, '\0');
  // The pattern repeats after 251 bytes, which does not divide the part size, so parts put
  // together in the wrong order would not give the same body.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  const std::string id = ok("create_multipart_upload", args({{"key", "u/big.bin"}, {"contentType", ""}}));
  Json parts = Json::array();
  for (std::size_t n = 0; n * part < body.size(); ++n) {
    // substr stops at the end of the body: 12,582,912 bytes give two parts of 5,242,880 and a last
    // one of 2,097,152. Part numbers start at 1, hence n + 1.
    const std::string bytes = body.substr(n * part, part);
    Json etag = ok("upload_part", n == 0 ? args({{"key", "u/big.bin"}, {"uploadId", id}, {"partNumber", n + 1},
                                                 {"body", bytes_of(bytes)}})
                                         : args({{"key", "u/big.bin"}, {"uploadId", id}, {"partNumber", n + 1},
                                                 {"bodyBase64", encode_base64(bytes)}}));
    parts.push_back({etag, n + 1});  // the array form of a completed part
  }
  EXPECT_EQ(parts.size(), 3u);
  EXPECT_EQ(ok("complete_multipart_upload", args({{"key", "u/big.bin"}, {"uploadId", id}, {"parts", parts}})), Json(true));
  TempDir dir{"calderix-upload."};
  ASSERT_TRUE(commands->call("download_file_to_path", args({{"key", "u/big.bin"}, {"path", (dir / "big").string()}})).ok);
  EXPECT_TRUE(read_file(dir / "big") == body);

  // The field names matter: a part spelled with etag and part_number is refused as an argument.
  EXPECT_EQ(refused("complete_multipart_upload",
                    args({{"key", "u/x"}, {"uploadId", id}, {"parts", {{{"etag", "x"}, {"part_number", 1}}}}}))
                .rfind("invalid args `parts`", 0),
            0u);
}

TEST_F(S3Browser, ServerSideCopiesReportProgressInOrder) {
  put("docs/a.txt", "aaa");
  put("docs/sub/b.txt", "bbbbb");
  put("docs/empty/");
  put("docs-old/c.txt", "cc");
  const std::string other = bucket + "-dest";
  ASSERT_EQ(ok("create_bucket", {{"profile", "peer"}, {"bucket", other}}), Json(true));
  // Returns the events gathered since the test began, not just those of the latest command, and
  // checks on the way that none of them carries an error.
  auto progress = [&] {
    std::vector<std::string> seen;
    for (auto& e : commands->shell().events_named("transfer-progress")) {
      seen.push_back(fmt::format("{} {}/{} {}", e.payload["jobId"].get<std::string>(),
                                 e.payload["bytesTransferred"].get<std::uint64_t>(),
                                 e.payload["totalBytes"].get<std::uint64_t>(), e.payload["status"].get<std::string>()));
      EXPECT_TRUE(e.payload["error"].is_null());
    }
    return seen;
  };
  EXPECT_EQ(ok("copy_objects_folder", {{"jobId", "j1"}, {"profile", "peer"}, {"sourceBucket", bucket}, {"sourcePrefix", "docs/"},
                                       {"destBucket", other}, {"destPrefix", "backup/"}}),
            Json(true));
  // The total is 3 + 5 = 8 bytes: the marker docs/empty/ adds nothing and is not copied, and
  // docs-old/ lies outside the prefix. One event opens the job, one follows each object, and the
  // last changes the status.
  EXPECT_EQ(progress(), (std::vector<std::string>{"j1 0/8 active", "j1 3/8 active", "j1 8/8 active", "j1 8/8 completed"}));
  EXPECT_EQ(keys(ok("list_objects_recursive", {{"profile", "peer"}, {"bucket", other}, {"prefix", ""}})["objects"]),
            (Keys{"backup/a.txt", "backup/sub/b.txt"}));

  // Into its own sub-prefix: the copies are not copied again.
  EXPECT_EQ(ok("copy_objects_folder", {{"jobId", ""}, {"profile", "peer"}, {"sourceBucket", bucket}, {"sourcePrefix", "docs/"},
                                       {"destBucket", bucket}, {"destPrefix", "docs/sub/copy/"}}),
            Json(true));
  // The copies land under the prefix being read, so sources picked up while copying would bring
  // docs/sub/copy/sub/copy/ keys as well.
  EXPECT_EQ(keys(ok("list_objects_recursive", args({{"prefix", "docs/sub/copy/"}}))["objects"]),
            (Keys{"docs/sub/copy/a.txt", "docs/sub/copy/sub/b.txt"}));

  EXPECT_EQ(ok("copy_object_file", {{"jobId", "j2"}, {"profile", "peer"}, {"sourceBucket", bucket}, {"sourceKey", "docs-old/c.txt"},
                                    {"destBucket", other}, {"destKey", "c copy.txt"}}),
            Json(true));
  EXPECT_EQ(ok("get_file_content", {{"profile", "peer"}, {"bucket", other}, {"key", "c copy.txt"}}), "cc");
  EXPECT_EQ(refused("copy_object_file", {{"jobId", "j3"}, {"profile", "peer"}, {"sourceBucket", bucket}, {"sourceKey", "none"},
                                         {"destBucket", other}, {"destKey", "x"}}),
            "Failed to copy object: service error");
  // The earlier jobs' events are still in the list, so just the last three are compared. The
  // failed j3 leaves its opening 0/0 event and nothing more; its failure is told by the command's
  // answer.
  auto seen = progress();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()),
            (std::vector<std::string>{"j2 0/2 active", "j2 2/2 completed", "j3 0/0 active"}));
}

}  // namespace s3_browser_itest
