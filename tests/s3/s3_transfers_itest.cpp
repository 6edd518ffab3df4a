// The transfer commands against s3rver: streamed copies between two profiles, uploads of
// dropped files and folders, archives and folder sync, checked by reading the peer back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "s3/s3rver_fixture.hpp"

namespace s3_transfers_itest {

using namespace calderix;
using namespace calderix::testing;
namespace fs = std::filesystem;

namespace {

// Bodies, read-back and event lines shared by the tests below. Events are read from the fake
// shell, which keeps all it has seen since the test began, so a test that transfers repeatedly
// must skip the earlier ones.
class S3Transfers : public S3rverTest {
 protected:
  // A body whose bytes tell their offset apart, so misplaced parts show.
  static std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    // The values repeat every 251 bytes, a prime that does not divide a 5 MiB part. Byte 5242880,
    // the first of a second part, is therefore 195 and not 0 as at the start of the body, and
    // swapped or repeated parts change the content.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 % 251);
    return body;
  }
  std::string content_of(const std::string& in_bucket, const std::string& key) {
    TempDir dir{"calderix-read."};
    // Profile "peer" also reads buckets created through "paris": the fixture points both profiles
    // at one endpoint with the same keys.
    commands->ok("download_file_to_path",
                 {{"profile", "peer"}, {"bucket", in_bucket}, {"key", key}, {"path", (dir / "x").string()}});
    return read_file(dir / "x");
  }
  std::vector<std::string> events(const char* name, const std::vector<const char*>& fields) {
    std::vector<std::string> out;
    for (auto& e : commands->shell().events_named(name)) {
      std::string line;
      // Strings go in bare and other values as JSON, so a fileName of a.txt and a progress of 0
      // give "a.txt 0". The fields keep the order asked for, which the expected lines rely on.
      for (const char* f : fields) line += (line.empty() ? "" : " ") + (e.payload[f].is_string() ? e.payload[f].get<std::string>() : e.payload[f].dump());
      out.push_back(line);
    }
    return out;
  }
};

}  // namespace

TEST_F(S3Transfers, StreamsBetweenProfilesWholeUpTo5MiBAndInPartsAbove) {
  // Derived from the test's own bucket name, the second bucket cannot clash with that of a test
  // running beside it.
  const std::string other = bucket + "-paris";
  ASSERT_EQ(ok("create_bucket", {{"profile", "paris"}, {"bucket", other}}), Json(true));
  // The sizes sit on both sides of the limit: 5242880 bytes still go in one request and 5242881 do
  // not. The empty object must arrive too. The last size, 12582917, is two full 5 MiB parts and a
  // remainder of 2097157, so a short final part is covered.
  const struct {
    std::size_t size;
    bool parts;
  } cases[] = {{0, false}, {3, false}, {5242880, false}, {5242881, true}, {(12u << 20) + 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string key = fmt::format("src/{}.bin", c.size);
    const std::string body = pattern(c.size);
    put(key, body);
    // Events pile up over the cases; this count is used below to drop those of earlier sizes.
    const std::size_t before = commands->shell().events_named("transfer-progress").size();
    EXPECT_EQ(ok("stream_transfer_object", {{"jobId", "j"}, {"sProfile", "peer"}, {"sBucket", bucket}, {"sKey", key},
                                            {"dProfile", "paris"}, {"dBucket", other}, {"dKey", "copied/" + key}}),
              Json(true));
    // Compared inside EXPECT_TRUE, a mismatch prints only "false"; EXPECT_EQ would print megabytes
    // of bytes.
    EXPECT_TRUE(content_of(other, "copied/" + key) == body);
    auto seen = commands->shell().events_named("transfer-progress");
    seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
    // back() on an empty vector is undefined, so the test must stop here if no event came.
    ASSERT_FALSE(seen.empty());
    const Json& last = seen.back().payload;
    EXPECT_EQ(last["status"], "completed");
    EXPECT_EQ(last["bytesTransferred"], c.size);
    EXPECT_EQ(last["totalBytes"], c.size);
    // A whole copy reports just its completion; a copy in parts reports at least one active step
    // before it.
    EXPECT_EQ(seen.size() > 1, c.parts);
    std::uint64_t previous = 0;
    // Stops one short of the end, because the last event is the completed one checked above. With
    // previous starting at 0 and a strict comparison, an active event that reports 0 bytes or
    // repeats a count fails.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
      EXPECT_EQ(seen[i].payload["status"], "active");
      EXPECT_EQ(seen[i].payload["jobId"], "j");
      EXPECT_EQ(seen[i].payload["totalBytes"], c.size);
      EXPECT_GT(seen[i].payload["bytesTransferred"].get<std::uint64_t>(), previous);
      previous = seen[i].payload["bytesTransferred"].get<std::uint64_t>();
    }
  }
  // The source is looked up before anything is copied, so a missing key is reported as a metadata
  // failure.
  EXPECT_EQ(refused("stream_transfer_object", {{"jobId", "j"}, {"sProfile", "peer"}, {"sBucket", bucket}, {"sKey", "none"},
                                               {"dProfile", "paris"}, {"dBucket", other}, {"dKey", "x"}}),
            "Failed to get source metadata: service error");
}

// A folder copied to another profile arrives whole: every page of its listing (1,200 keys, more
// than one page of S3's 1,000), sub-folders included, as one job that reads "completed" once,
// after its last object, with its count of objects and bytes.
TEST_F(S3Transfers, StreamsAWholeFolderBetweenProfilesAsOneJob) {
  const std::string other = bucket + "-paris";
  ASSERT_EQ(ok("create_bucket", {{"profile", "paris"}, {"bucket", other}}), Json(true));
  Keys expected;
  std::uint64_t bytes = 0;
  put("tree/", "");  // a folder marker: not copied
  constexpr int kKeys = 1200;
  for (int i = 0; i < kKeys; ++i) {
    // Index 1 gives b/1/k0001.txt with the body "x", the object read back below. Every fifth body
    // is empty, and the lengths 0 to 4 come 240 times each, so the job must count 2400 bytes.
    const std::string rest = fmt::format("{}/{}/k{:04}.txt", i % 3 == 0 ? "a" : "b", i % 7, i);
    const std::string body(static_cast<std::size_t>(i % 5), 'x');
    put("tree/" + rest, body);
    expected.push_back("copied/tree/" + rest);
    bytes += body.size();
  }
  // This key shares the letters of "tree/" but not its slash. A copy that listed by "tree" would
  // bring it along and fail the comparison of keys.
  put("tree-sibling/not.txt", "left alone");
  const std::size_t before = commands->shell().events_named("transfer-progress").size();
  // Three requests an object through the program: its answer may take longer than the harness's usual wait.
  const auto answer = call_command(commands->backend().dispatcher(), "stream_transfer_folder",
                                   {{"jobId", "f"}, {"sProfile", "peer"}, {"sBucket", bucket}, {"sPrefix", "tree/"},
                                    {"dProfile", "paris"}, {"dBucket", other}, {"dPrefix", "copied/tree/"}},
                                   std::chrono::minutes(5));
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The marker and the sibling must not be counted, so the answer has exactly the 1,200 keys put
  // in the loop.
  EXPECT_EQ(answer.value, (Json{{"objects", kKeys}, {"bytes", bytes}}));
  Keys arrived;
  // A null token asks for the first page and a null next token ends the loop. The empty prefix
  // lists the whole target bucket, so an object copied to a wrong place shows up as well.
  for (Json token = nullptr;;) {
    const Json page = ok("list_objects_recursive", {{"profile", "paris"}, {"bucket", other}, {"prefix", ""}, {"continuationToken", token}});
    for (const auto& k : keys(page["objects"])) arrived.push_back(k);
    token = page["next_continuation_token"];
    if (token.is_null()) break;
  }
  // The expected keys were made in index order, which alternates between a/ and b/, so both lists
  // are sorted before comparing. Duplicates are kept and would show as a difference.
  std::sort(arrived.begin(), arrived.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arrived, expected);
  EXPECT_EQ(content_of(other, "copied/tree/b/1/k0001.txt"), "x");

  auto seen = commands->shell().events_named("transfer-progress");
  seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
  ASSERT_FALSE(seen.empty());
  // Together with the check of the last event, a count of one rules out a completion reported for
  // a single object while the job still runs.
  const auto completed = std::count_if(seen.begin(), seen.end(), [](const auto& e) { return e.payload["status"] == "completed"; });
  EXPECT_EQ(completed, 1);
  const Json& last = seen.back().payload;
  EXPECT_EQ(last["status"], "completed");
  EXPECT_EQ(last["objectsTransferred"], kKeys);
  EXPECT_EQ(last["totalObjects"], kKeys);
  EXPECT_EQ(last["bytesTransferred"], bytes);
  EXPECT_EQ(seen.front().payload["totalObjects"], kKeys);  // measured before the first copy
  for (const auto& e : seen) EXPECT_EQ(e.payload["jobId"], "f");
}

TEST_F(S3Transfers, UploadsDroppedFilesAndFoldersUnderThePrefix) {
  TempDir dir{"calderix-drop."};
  fs::create_directories(dir / "photos/sub");
  fs::create_directories(dir / "photos/empty");
  // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before a command reads them.
  std::ofstream(dir / "photos/a.jpg") << "jpeg";
  std::ofstream(dir / "photos/sub/b.txt") << "text";
  std::ofstream(dir / "photos/.hidden") << "h";
  std::ofstream(dir / "report.pdf") << "";
  // Links are treated in two ways: link.pdf, met inside a dropped folder, is skipped, while
  // alias.jpg, dropped by itself, is followed and uploaded with the bytes of a.jpg.
  fs::create_symlink(dir / "report.pdf", dir / "photos/link.pdf");
  fs::create_symlink(dir / "photos/a.jpg", dir / "alias.jpg");
  const std::string big = pattern((64u << 20) + 3);  // above the single-request limit
  std::ofstream(dir / "big.bin", std::ios::binary) << big;

  Json a = {{"accountId", "acc"}, {"provider", "aws"}, {"profile", "peer"}, {"bucket", bucket}, {"prefix", "docs/"},
            {"paths", {(dir / "photos").string(), (dir / "gone").string(), (dir / "report.pdf").string()}},
            {"enableActivityLog", false}};
  // A dropped path that is gone refuses the whole drop before anything is sent.
  EXPECT_EQ(refused("upload_paths", a),
            fmt::format("{} no longer exists (or cannot be reached); nothing was uploaded.", (dir / "gone").string()));
  // photos stands before the missing path in the list, so checking and uploading path by path
  // would have left its files here.
  EXPECT_TRUE(ok("list_objects_recursive", args({{"prefix", ""}}))["objects"].empty());
  EXPECT_TRUE(events("upload-progress", {"status"}).empty());
  a["paths"] = {(dir / "photos").string(), (dir / "report.pdf").string(), (dir / "alias.jpg").string(),
                (dir / "big.bin").string()};
  EXPECT_TRUE(ok("upload_paths", a).is_null());
  Keys uploaded = keys(ok("list_objects_recursive", args({{"prefix", ""}}))["objects"]);
  std::sort(uploaded.begin(), uploaded.end());
  // The hidden file is uploaded, but the empty folder leaves no key, not even a marker.
  EXPECT_EQ(uploaded, (Keys{"docs/alias.jpg", "docs/big.bin", "docs/photos/.hidden", "docs/photos/a.jpg",
                            "docs/photos/sub/b.txt", "docs/report.pdf"}));
  EXPECT_EQ(content_of(bucket, "docs/alias.jpg"), "jpeg");
  EXPECT_TRUE(content_of(bucket, "docs/big.bin") == big);
  const auto seen = events("upload-progress", {"fileName", "progress", "status", "size"});
  // Six files with two events each, one at 0 and one at 100. big.bin is no exception: its upload
  // reports no steps in between.
  ASSERT_EQ(seen.size(), 12u);
  // Files inside a folder come in directory order, which is unspecified, so these lines are
  // counted wherever they stand. The dropped paths themselves are taken in the given order, which
  // lets the last six events be compared in sequence.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "docs/photos/sub/b.txt 0 uploading 4"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "docs/photos/sub/b.txt 100 completed 4"), 1);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 6, seen.end()),
            (std::vector<std::string>{"docs/report.pdf 0 uploading 0", "docs/report.pdf 100 completed 0",
                                      "docs/alias.jpg 0 uploading 4", "docs/alias.jpg 100 completed 4",
                                      "docs/big.bin 0 uploading 67108867", "docs/big.bin 100 completed 67108867"}));

  // An unreadable file ends the command before its upload; a refused PutObject names its key.
  std::ofstream(dir / "locked.txt") << "x";
  fs::permissions(dir / "locked.txt", fs::perms::none);
  // Root reads the file in spite of its permissions, so the refusal can be expected only of other
  // users.
  if (::geteuid() != 0) {
    a["paths"] = {(dir / "locked.txt").string()};
    EXPECT_EQ(refused("upload_paths", a), fmt::format("Failed to read file {}: Permission denied", (dir / "locked.txt").string()));
  }
  a["bucket"] = "no-such-bucket-here";
  a["paths"] = {(dir / "report.pdf").string()};
  EXPECT_EQ(refused("upload_paths", a), "Failed to upload docs/report.pdf: service error");
  // The failed file must end on an error event, or a page following the events would show it as
  // uploading for ever.
  EXPECT_EQ(events("upload-progress", {"status"}).back(), "error");
  a["enableActivityLog"] = "yes";
  // rfind with position 0 is a test of the prefix: only the start of the sentence is fixed, not
  // the detail after it.
  EXPECT_EQ(refused("upload_paths", a).rfind("invalid args `enableActivityLog`", 0), 0u);
}

TEST_F(S3Transfers, ArchivesSelectedObjectsAsZipOrTarGz) {
  // The archives are built in a temporary folder of this test's own, so that the check for
  // leftovers below sees only this test's files, not those of a page flow archiving meanwhile.
  TempDir scratch{"calderix-archive-tmp."};
  const char* was = std::getenv("TMPDIR");
  // The text is copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string previous = was ? was : "";
  ::setenv("TMPDIR", scratch.path().c_str(), 1);
  // A destructor puts TMPDIR back even when an ASSERT leaves the test early. had tells an unset
  // variable from an empty one. Declared after scratch, the guard runs first, so the variable no
  // longer names the folder once scratch is destroyed.
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore{was != nullptr, previous};
  put("docs/a.txt", "aaa");
  put("docs/sub/b.txt", "bbbbb");
  put("logs/a.txt", "later");
  const Json keys_ = {"docs/a.txt", "docs/sub/b.txt", "logs/a.txt"};
  auto listing = [](const std::vector<std::string>& argv) {
    // Starting at -1, code fails the check below if the command never sets it.
    int code = -1;
    std::string out = capture_output(argv, &code);
    EXPECT_EQ(code, 0) << out;
    return out;
  };
  TempDir dir{"calderix-archive."};
  for (const char* format : {"zip", "tar.gz"}) {
    SCOPED_TRACE(format);
    const std::string key = std::string("docs/archive.") + format;
    EXPECT_EQ(ok("compress_objects", {{"bucket", bucket}, {"keys", keys_}, {"prefix", "docs/"}, {"format", format},
                                      {"profile", "peer"}}),
              Json(key));
    const std::string file = (dir / (std::string("archive.") + format)).string();
    ASSERT_TRUE(commands->call("download_file_to_path", args({{"key", key}, {"path", file}})).ok);
    if (std::string(format) == "zip") {
      const std::string names = listing({"unzip", "-Z1", file});
      // Entries are named by the last segment of their keys, in the order requested. The second
      // a.txt, from logs/, is therefore numbered instead of replacing the first.
      EXPECT_EQ(names, "a.txt\nb.txt\na (2).txt\n");
      // Reading the numbered entry shows that name and body stay paired: "later" belongs to
      // logs/a.txt and "aaa" to docs/a.txt.
      EXPECT_EQ(listing({"unzip", "-p", file, "a (2).txt"}), "later");
      EXPECT_EQ(listing({"unzip", "-p", file, "a.txt"}), "aaa");
      EXPECT_NE(listing({"unzip", "-l", file}).find("3 files"), std::string::npos);
    } else {
      EXPECT_EQ(listing({"tar", "tzf", file}), "a.txt\nb.txt\na (2).txt\n");
      // The O flag writes the entry to standard output, so nothing is unpacked on disk.
      EXPECT_EQ(listing({"tar", "xzOf", file, "a (2).txt"}), "later");
    }
  }
  // The user's own archive stays: the next archive takes the first free name.
  EXPECT_EQ(ok("compress_objects", {{"bucket", bucket}, {"keys", {"docs/a.txt"}}, {"prefix", "docs/"},
                                    {"format", "zip"}, {"profile", "peer"}}),
            Json("docs/archive_1.zip"));
  EXPECT_EQ(content_of(bucket, "docs/archive.zip").substr(0, 2), "PK");
  {
    const std::string file = (dir / "second.zip").string();
    ASSERT_TRUE(commands->call("download_file_to_path", args({{"key", "docs/archive_1.zip"}, {"path", file}})).ok);
    // A single entry proves this is the new archive and not the earlier one with three.
    EXPECT_EQ(listing({"unzip", "-Z1", file}), "a.txt\n");
  }
  // Keys whose last segment is "..", "." or empty (a folder marker) are packed under safe names.
  put("odd/..", "up");
  put("odd/.", "here");
  put("odd/marker/", "");
  EXPECT_EQ(ok("compress_objects", {{"bucket", bucket}, {"keys", {"odd/..", "odd/.", "odd/marker/"}}, {"prefix", "odd/"},
                                    {"format", "zip"}, {"profile", "peer"}}),
            Json("odd/archive.zip"));
  {
    const std::string file = (dir / "odd.zip").string();
    ASSERT_TRUE(commands->call("download_file_to_path", args({{"key", "odd/archive.zip"}, {"path", file}})).ok);
    // An entry named ".." or "." would point at a folder when unpacked, so it gets an underscore
    // in front; the marker loses its slash and becomes a plain entry.
    EXPECT_EQ(listing({"unzip", "-Z1", file}), "_..\n_.\nmarker\n");
    EXPECT_EQ(listing({"unzip", "-p", file, "_.."}), "up");
  }
  EXPECT_EQ(refused("compress_objects", {{"bucket", bucket}, {"keys", {"docs/a.txt", "none"}}, {"prefix", ""},
                                         {"format", "zip"}, {"profile", "peer"}}),
            "Failed to download none: service error");
  // One missing key fails the whole command, and no archive with the remaining objects may be
  // stored. The empty prefix puts the key at the top of the bucket.
  EXPECT_EQ(ok("stat_object", args({{"key", "archive.zip"}})), Json(nullptr));
  // If the override of TMPDIR did not take effect, the loop would scan an unused folder and pass
  // without checking anything.
  ASSERT_EQ(fs::temp_directory_path(), scratch.path());
  // Covers the refused archive too: its temporary files must be gone as well as those of the
  // successful ones.
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("calderix-compress-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(S3Transfers, SyncsFoldersUpAndDownWithMirroring) {
  TempDir local{"calderix-sync."};
  fs::create_directories(local / "photos/2024");
  std::ofstream(local / "photos/a.jpg") << "aaaa";
  std::ofstream(local / "photos/2024/b.jpg") << "bb";
  // The backslash becomes a slash in the key, so this one file is stored as photos/a/c.txt and
  // comes down again inside a folder named a.
  std::ofstream(local / "photos/a\\c.txt") << "c";
  auto sync = [&](const std::string& path, const std::string& direction, bool mirror, const std::string& remote = "photos") {
    return ok("sync_folder", args({{"localPath", path}, {"remotePath", remote}, {"direction", direction},
                                   {"mirrorSync", mirror}}));
  };
  // Reads as scanned, transferred, bytes, errors. The first run gives "3 3 7 []": three files, all
  // sent, 4 + 2 + 1 bytes.
  auto summary = [](const Json& s) {
    return fmt::format("{} {} {} {}", s["files_scanned"].get<int>(), s["files_transferred"].get<int>(),
                       s["bytes_transferred"].get<int>(), s["errors"].dump());
  };
  const std::string up = (local / "photos").string();
  // old.txt has no local counterpart: plain runs must leave it and the mirrored one must delete
  // it.
  put("photos/old.txt", "old");
  put("photos/", "");
  EXPECT_EQ(summary(sync(up, "up", false)), "3 3 7 []");
  // Nothing changed since the first run, so the files are compared but not sent again.
  EXPECT_EQ(summary(sync(up, "up", false)), "3 0 0 []");
  // A direction it does not know is refused before anything is listed, never a success of 0 files.
  for (const char* direction : {"UP", "sideways", ""}) {
    // Mirroring is on, so old.txt in the listing below also shows that a refused direction deleted
    // nothing.
    EXPECT_EQ(refused("sync_folder", args({{"localPath", up}, {"remotePath", "photos"}, {"direction", direction},
                                           {"mirrorSync", true}})),
              fmt::format("invalid args `direction` for command `sync_folder`: unknown variant `{}`, expected `up` or "
                          "`down`",
                          direction));
  }
  Keys remote = keys(ok("list_objects_recursive", args({{"prefix", "photos/"}}))["objects"]);
  std::sort(remote.begin(), remote.end());
  EXPECT_EQ(remote, (Keys{"photos/", "photos/2024/b.jpg", "photos/a.jpg", "photos/a/c.txt", "photos/old.txt"}));

  // A missing or unreadable folder deletes nothing; an existing one mirrors.
  EXPECT_EQ(refused("sync_folder", args({{"localPath", (local / "gone").string()}, {"remotePath", "photos"},
                                         {"direction", "up"}, {"mirrorSync", true}})),
            fmt::format("Cannot read the local folder {}: No such file or directory", (local / "gone").string()));
  // The three uploaded files, the marker and old.txt are all still there. Taking a missing folder
  // for an empty one would have mirrored the objects away.
  EXPECT_EQ(keys(ok("list_objects_recursive", args({{"prefix", "photos/"}}))["objects"]).size(), 5u);
  // The deletion of old.txt counts as one transfer of 0 bytes. The marker is spared.
  EXPECT_EQ(summary(sync(up, "up", true)), "3 1 0 []");
  EXPECT_EQ(ok("stat_object", args({{"key", "photos/old.txt"}})), Json(nullptr));

  // Down into a fresh folder, then mirrored: a local file no object matches goes.
  const std::string down = (local / "copy").string();
  // Four objects are scanned, the marker among them, but it makes no file, so three are
  // transferred. The target folder does not exist yet and is created by the run.
  EXPECT_EQ(summary(sync(down, "down", false, "photos/")), "4 3 7 []");
  EXPECT_EQ(read_file(local / "copy/2024/b.jpg"), "bb");
  EXPECT_EQ(read_file(local / "copy/a/c.txt"), "c");
  std::ofstream(local / "copy/extra.txt") << "e";
  // The one transfer is the removal of extra.txt; the objects already match their local copies and
  // are not fetched again.
  EXPECT_EQ(summary(sync(down, "down", true, "photos/")), "4 1 0 []");
  EXPECT_FALSE(fs::exists(local / "copy/extra.txt"));

  // A bucket that cannot be listed fails the command as a whole and is not reported inside the
  // summary's errors.
  EXPECT_EQ(refused("sync_folder", {{"profile", "peer"}, {"bucket", "no-such-bucket-here"}, {"localPath", down},
                                    {"remotePath", ""}, {"direction", "down"}, {"mirrorSync", false}}),
            "service error");
}

}  // namespace s3_transfers_itest
