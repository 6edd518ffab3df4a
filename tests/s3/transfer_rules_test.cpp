// The pure rules of the transfer commands: keys and names they make, the paths they accept,
// the import-source store on disk and the limits of imported text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "aws/aws_error.hpp"
#include "core/errors.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/folder_sync.hpp"
#include "s3/transfers/import_sources.hpp"
#include "s3/transfers/local_uploads.hpp"
#include "s3/transfers/multipart.hpp"
#include "s3/transfers/object_archives.hpp"
#include "s3/transfers/stream_transfer.hpp"
#include "s3/transfers/text_files.hpp"
#include "support/temp_home.hpp"

namespace transfer_rules_test {

using namespace calderix;
using namespace calderix::s3;
using calderix::testing::read_file;
using calderix::testing::TempDir;
namespace fs = std::filesystem;

TEST(TransferRules, PartSizesKeepEveryUploadWithin10000Parts) {
  // 10,000 parts of 5242880 bytes hold exactly 52428800000; one byte more lifts the part size to
  // 5242881. For 5 TiB the division gives 549755813.888, which must round up, as rounding down
  // would need a part 10,001.
  const struct {
    std::uint64_t size, part;
  } cases[] = {{0, 5242880}, {5242881, 5242880}, {52428800000, 5242880}, {52428800001, 5242881},
               {5ull << 40, 549755814}};
  for (const auto& c : cases) {
    EXPECT_EQ(multipart_part_size(c.size), c.part) << c.size;
    // Division rounded up, so a short last part counts as a part.
    EXPECT_LE((c.size + c.part - 1) / c.part, 10000u) << c.size;
  }
}

TEST(TransferRules, ContentRangeTotals) {
  EXPECT_EQ(content_range_total("bytes 0-9/1234"), 1234u);
  EXPECT_EQ(content_range_total("bytes 0-0/1"), 1u);
  // A total that is a star, absent or not wholly digits is unknown; "12x" must not be read as 12.
  for (const char* unknown : {"bytes 0-9/*", "bytes 0-9/", "bytes 0-9", "bytes 0-9/12x"}) {
    EXPECT_FALSE(content_range_total(unknown)) << unknown;
  }
}

// The words a broken-off body or a failed part ends its sentence with: what happened, not the
// kind of failure alone.
TEST(TransferRules, BodyAndPartFailuresSayWhatHappened) {
  using aws::AwsError;
  using aws::AwsErrorKind;
  // Set 12 seconds back, the starting moment lets the sentence name a duration without the test
  // having to wait.
  const auto twelve_seconds_ago = std::chrono::steady_clock::now() - std::chrono::seconds(12);
  auto as_ptr = [](AwsError e) { return std::make_exception_ptr(std::move(e)); };
  EXPECT_EQ(body_failure_text(as_ptr(AwsError(AwsErrorKind::TimedOut, "the request timed out", {}, 200)), twelve_seconds_ago),
            "S3 stopped sending the object after 12 s");
  EXPECT_EQ(body_failure_text(as_ptr(AwsError(AwsErrorKind::Response, "the response body was cut short", {}, 200)),
                              twelve_seconds_ago),
            "the connection closed before the whole object arrived");
  // Refusals and failed sends quote their detail, while a timeout or a cut-off answer has a fixed
  // sentence that drops it, here the trailing ": x".
  const std::pair<AwsError, const char*> parts[] = {
      {AwsError(AwsErrorKind::Service, "The part is too small", "EntityTooSmall", 400), "S3 refused it (EntityTooSmall: The part is too small)"},
      {AwsError(AwsErrorKind::TimedOut, "the request timed out"), "S3 did not answer in time"},
      {AwsError(AwsErrorKind::Response, "the response body was cut short: x", {}, 200), "S3's answer was cut off before its end"},
      {AwsError(AwsErrorKind::DispatchFailure, "io error: Connection refused"), "it could not be sent (io error: Connection refused)"},
  };
  for (const auto& [error, text] : parts) EXPECT_EQ(part_failure_text(std::make_exception_ptr(error)), text) << text;
}

TEST(TransferRules, ArchiveKeysAndEntryNames) {
  // The format is matched exactly: "TAR.GZ", "tgz" and an empty one all fall back to zip. A prefix
  // ends in one slash whether it came with none, one or two, and an empty prefix adds none.
  const struct {
    const char* prefix;
    const char* format;
    const char* key;
  } keys[] = {{"docs/", "zip", "docs/archive.zip"},  {"docs/", "tar.gz", "docs/archive.tar.gz"},
              {"", "TAR.GZ", "archive.zip"},         {"docs//", "tgz", "docs/archive.zip"},
              {"docs", "", "docs/archive.zip"},      {"", "tar.gz", "archive.tar.gz"}};
  for (const auto& c : keys) EXPECT_EQ(archive_key(c.prefix, c.format), c.key) << c.prefix << " " << c.format;
  // The number goes before the whole extension, tar.gz included.
  EXPECT_EQ(archive_key("docs/", "zip", 1), "docs/archive_1.zip");
  EXPECT_EQ(archive_key("", "tar.gz", 12), "archive_12.tar.gz");
  // Trailing slashes are cut before the last segment is taken, and a key with nothing left becomes
  // "object".
  const std::pair<const char*, const char*> odd[] = {{"a/..", "_.."}, {"a/.", "_."}, {"..", "_.."}, {"logs/", "logs"},
                                                     {"a//", "a"},    {"/", "object"}, {"", "object"}, {"a/b", "b"}};
  for (const auto& [key, name] : odd) EXPECT_EQ(safe_entry_name(key), name) << key;
  // The number goes before the last dot, so a.tar.gz becomes a.tar (2).gz, while a leading dot
  // starts no extension and .env becomes .env (2). Made-up names count as taken: the real "x
  // (2).txt" at the end meets the one given to logs/x.txt and becomes "x (2) (2).txt".
  EXPECT_EQ(archive_entry_names({"docs/x.txt", "logs/x.txt", "x.txt", "a/b", "c/b", "top", "d/.env", "e/.env",
                                 "f/a.tar.gz", "g/a.tar.gz", "x (2).txt"}),
            (std::vector<std::string>{"x.txt", "x (2).txt", "x (3).txt", "b", "b (2)", "top", ".env", ".env (2)",
                                      "a.tar.gz", "a.tar (2).gz", "x (2) (2).txt"}));
}

TEST(TransferRules, SyncPrefixesAndObjectPaths) {
  // The closing slash keeps "photos" from matching a neighbour such as "photos-old/". A lone slash
  // means the whole bucket, but a leading slash before a name is kept, since it is part of the
  // key.
  const std::pair<const char*, const char*> prefixes[] = {
      {"", ""}, {"/", ""}, {"photos", "photos/"}, {"photos/", "photos/"}, {"/photos", "/photos/"}};
  for (const auto& [remote, prefix] : prefixes) EXPECT_EQ(sync_prefix(remote), prefix) << remote;
  // A null pointer marks a refusal. Empty and "." segments are dropped, and a path with nothing
  // left is refused. A "..", a backslash or a leading slash refuses the path outright, because
  // joined to the local folder it could lead outside it.
  const std::pair<const char*, const char*> paths[] = {
      {"a/b.txt", "a/b.txt"}, {"a/./b.txt", "a/b.txt"}, {"a//b", "a/b"}, {"./x", "x"}, {"a/", "a"},
      {"", nullptr},          {"../x", nullptr},        {"a/../x", nullptr}, {"a\\b", nullptr}, {"/etc/passwd", nullptr},
      {".", nullptr},         {"./.", nullptr},         {"..", nullptr}};
  for (const auto& [path, safe] : paths) {
    const auto got = check_object_path(path);
    // The pointer is tested first because building a std::string from null is undefined.
    if (safe) EXPECT_EQ(got, std::optional<std::string>(safe)) << path;
    else EXPECT_FALSE(got) << path;
  }
}

TEST(TransferRules, DroppedPathsBecomeKeysUnderThePrefix) {
  TempDir dir{"calderix-items."};
  fs::create_directories(dir / "x/in/deeper");
  fs::create_directories(dir / "x/empty");
  std::ofstream(dir / "x/a\\b.txt") << "1";
  std::ofstream(dir / "x/in/deeper/c") << "2";
  std::ofstream(dir / "report.pdf") << "3";
  fs::create_symlink(dir / "report.pdf", dir / "x/in/link");
  fs::create_symlink(dir / "x", dir / "linked");
  auto keys = [](const std::vector<UploadItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.key);
    // Directory order is unspecified, so the keys are sorted before comparing.
    std::sort(out.begin(), out.end());
    return out;
  };
  using Keys = std::vector<std::string>;
  // Inside a folder a backslash in a name becomes a slash, and the link in x/in is passed over.
  EXPECT_EQ(keys(upload_items("p/", (dir / "x").string())), (Keys{"p/x/a/b.txt", "p/x/in/deeper/c"}));
  EXPECT_EQ(keys(upload_items("p/", (dir / "x/").string())), (Keys{"p/x/a/b.txt", "p/x/in/deeper/c"}));
  // A link dropped by itself is followed, and the keys carry the link's name, not its target's.
  EXPECT_EQ(keys(upload_items("p/", (dir / "linked").string())), (Keys{"p/linked/a/b.txt", "p/linked/in/deeper/c"}));
  // Dropped by itself, the same file keeps its backslash, unlike within its folder above.
  EXPECT_EQ(keys(upload_items("p/", (dir / "x/a\\b.txt").string())), (Keys{"p/a\\b.txt"}));
  // The prefix is joined as it stands, so callers must bring the closing slash.
  EXPECT_EQ(keys(upload_items("docs", (dir / "report.pdf").string())), (Keys{"docsreport.pdf"}));
  EXPECT_EQ(keys(upload_items("", (dir / "x/in/link").string())), (Keys{"link"}));
  // No items is the answer for a missing path, an empty folder and a device alike, so a caller
  // that must refuse a missing path has to check for it separately.
  EXPECT_TRUE(upload_items("p/", (dir / "gone").string()).empty());
  EXPECT_TRUE(upload_items("p/", (dir / "x/empty").string()).empty());
  EXPECT_TRUE(upload_items("p/", "/dev/null").empty());
  // A name chosen for a path (to keep both on a clash) replaces its own name in the keys.
  EXPECT_EQ(keys(upload_items("p/", (dir / "x").string(), "x_1")), (Keys{"p/x_1/a/b.txt", "p/x_1/in/deeper/c"}));
  EXPECT_EQ(keys(upload_items("p/", (dir / "x/").string(), "x_1")), (Keys{"p/x_1/a/b.txt", "p/x_1/in/deeper/c"}));
  EXPECT_EQ(keys(upload_items("", (dir / "report.pdf").string(), "report_1.pdf")), (Keys{"report_1.pdf"}));
}

TEST(TransferRules, ImportSourcesSurviveOnlyAsAStringMap) {
  TempDir dir{"calderix-sources."};
  const fs::path store = dir / "import_sources.json";
  EXPECT_FALSE(lookup_import_source(store, "x"));
  forget_import_source(store, "x");
  // Neither looking up nor forgetting may create the store.
  EXPECT_FALSE(fs::exists(store));

  const std::string a = remember_import_source(store, "/home/u/a.json");
  const std::string b = remember_import_source(store, "/home/u/a.json");
  // Each call makes a new identifier even for the same path, so forgetting one leaves the other
  // usable, as shown below.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 36u);
  // In a UUID the version digit follows 8 digits, a dash, 4 digits and a dash, which is index 14;
  // 4 marks a random one.
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(load_import_sources(store).size(), 2u);
  EXPECT_EQ(lookup_import_source(store, b), "/home/u/a.json");
  const auto before = fs::last_write_time(store);
  forget_import_source(store, "not-there");
  // An unchanged time shows that forgetting an unknown identifier does not rewrite the file.
  EXPECT_EQ(fs::last_write_time(store), before);
  forget_import_source(store, a);
  EXPECT_EQ(read_file(store), "{\"" + b + "\":\"/home/u/a.json\"}");

  // One value that is not a string, or text after the closing brace, discards the whole map, not
  // just the faulty entry. Trailing white space is accepted, as the case after the loop shows.
  for (const char* bad : {"[]", "null", "{\"a\":1}", "not json", "{\"a\":\"b\"} x", "{\"a\":\"b\"", ""}) {
    std::ofstream(store, std::ios::trunc) << bad;
    EXPECT_TRUE(load_import_sources(store).empty()) << bad;
  }
  std::ofstream(store, std::ios::trunc) << "{\"a\":\"b\"} \n\t\r";
  EXPECT_EQ(lookup_import_source(store, "a"), "b");
  // Well-formed but deeply nested input must also come back as an empty map.
  std::ofstream(store, std::ios::trunc) << std::string(200, '[') << std::string(200, ']');
  EXPECT_TRUE(load_import_sources(store).empty());

  // EXPECT_THROW checks only the type, so the inner handler compares the sentence and throws
  // again.
  EXPECT_THROW(
      {
        try {
          remember_import_source(store, "/bad/\xff");
        } catch (const UserError& e) {
          EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
          throw;
        }
      },
      UserError);
  if (::geteuid() != 0) {
    // Only the folder is closed, not the store inside it, so this expects saving to need a new
    // entry in the folder. Root would ignore the permissions, hence the check above.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
      remember_import_source(store, "/x");
      ADD_FAILURE() << "remembered in a read-only folder";
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Could not remember the file: ", 0), 0u) << e.what();
    }
    // Write permission comes back because files cannot be removed from a read-only folder.
    fs::permissions(dir.path(), fs::perms::owner_all);
  }
}

TEST(TransferRules, ImportedTextIsUtf8OfAtMostOneMiB) {
  TempDir dir{"calderix-text."};
  // The limit is inclusive: kMaxImportBytes are read and one byte more is refused.
  std::ofstream(dir / "edge.txt", std::ios::binary) << std::string(kMaxImportBytes, 'a');
  std::ofstream(dir / "over.txt", std::ios::binary) << std::string(kMaxImportBytes + 1, 'a');
  std::ofstream(dir / "latin1.txt", std::ios::binary) << "caf\xe9";
  std::ofstream(dir / "bom.txt", std::ios::binary) << "\xef\xbb\xbfx\r\n";
  EXPECT_EQ(read_import_file((dir / "edge.txt").string()).size(), kMaxImportBytes);
  // The byte order mark and the line ending come through untouched.
  EXPECT_EQ(read_import_file((dir / "bom.txt").string()), "\xef\xbb\xbfx\r\n");
  const std::pair<std::string, std::string> refused[] = {
      {(dir / "over.txt").string(), "The file is larger than 1 MB"},
      {dir.path().string(), "The file is larger than 1 MB"},
      {(dir / "latin1.txt").string(), "The file is not UTF-8 text"},
      {(dir / "none.txt").string(), "Could not read the file: No such file or directory"}};
  for (const auto& [path, sentence] : refused) {
    try {
      read_import_file(path);
      // Reached only if nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << path;
    } catch (const UserError& e) {
      EXPECT_EQ(e.what(), sentence) << path;
    }
  }
  // Leading dots and capitals are forgiven, but an unknown kind falls back to csv without an
  // error, and so does "json " with its trailing space.
  const std::pair<std::optional<std::string>, const char*> kinds[] = {
      {std::nullopt, "csv"}, {"", "csv"}, {".json", "json"}, {"..JSONL", "jsonl"}, {"TxT", "txt"},
      {"xml", "csv"},        {"...", "csv"}, {"json ", "csv"}};
  for (const auto& [given, kind] : kinds) EXPECT_EQ(normalize_text_extension(given), kind) << given.value_or("none");
}

}  // namespace transfer_rules_test
