// Creating, importing and inspecting managed files through the dispatcher: the workspace on
// disk, the objects in the fake AWS endpoint's S3 and the stand-in sops (tests/fakes/sops).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/json/json_document.hpp"
#include "core/text/hash.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_suite.hpp"
#include "secrets/sops_runs.hpp"
#include "secrets/workspace_registry.hpp"

namespace create_import_itest {

using namespace calderix;
using namespace calderix::secrets;
using namespace calderix::testing;

// Named so its helpers stay apart from the other files of the same build batch.
namespace create_import_cases {
namespace {

const std::string& kArn = kSecretsKmsArn;
const std::string kAliasArn = "arn:aws:kms:eu-west-1:222222222222:alias/team";
// The wrapper key here matches the wrapperKey set by file_json, so creates pass the wrapper check
// by default. Tests below also look for the name "app/db" and for the password text, so a change
// here must be carried over to them.
const std::string kPlain = "{\n  \"stage_secrets\": {\n    \"app/db\": {\"PASSWORD\": \"hunter2-long\"}\n  }\n}\n";

// Binary mode keeps line ends as they are, and the stream closes on return, so a command run next
// sees the complete file.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with expected contents also
// catches a missing file.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a workspace, a versioned bucket named team-eu and an empty repository folder,
// with short forms of the suite's helpers bound to that bucket.
class CreateImport : public SecretsSuite<CreateImport> {
 protected:
  CreateImport()
      : SecretsSuite("[profile files]\nregion = eu-west-1\n[profile denied]\nregion = us-east-1\n",
                     static_keys("files", "AKIDSECRETSS3", "fake-secret-key") +
                         static_keys("denied", "AKIDSECRETSS3DENY", "fake-secret-key")) {}

  void SetUp() override {
    SecretsSuite::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the fake endpoint is used.
    if (IsSkipped()) return;
    // With versioning on, an overwrite adds a version instead of hiding the old body, so the tests
    // can tell "written once" from "written again".
    fake().control("POST", "/s3/buckets", {{"name", "team-eu"}, {"location", "eu-west-1"}, {"versioning", "Enabled"}});
    repo = home.root() / "repo";
    std::filesystem::create_directories(repo);
  }

  // A file in direct mode at s3://team-eu/<key>.
  Json file_json(const std::string& id, const std::string& key, std::optional<std::string> git = std::nullopt) {
    Json f = {{"id", id},
              {"label", "Label " + id},
              {"s3Uri", "s3://team-eu/" + key},
              {"s3Profile", "files"},
              {"deployMode", "direct"},
              {"wrapperKey", "stage_secrets"},
              {"target", {{"profile", "files"}, {"region", "eu-west-1"}}}};
    // Without a path the member is left out altogether, which is how tests ask for a file with no
    // repository copy.
    if (git) f["gitPath"] = *git;
    return f;
  }
  Json create_args(const Json& file, Json arns = Json::array({kArn}), std::string plain = kPlain) {
    return {{"file", file}, {"kmsArns", std::move(arns)}, {"plaintext", std::move(plain)}};
  }
  // This and the two helpers below hide suite members of the same name, so the SecretsSuite::
  // qualifier is needed to reach those.
  std::string encrypted(const std::string& plain) { return SecretsSuite::encrypted(plain, "x.json"); }
  void put_object(const std::string& key, const std::string& body) { SecretsSuite::put_object("team-eu", key, body); }
  // Every version S3 holds of the key, oldest first.
  Json versions(const std::string& key) { return SecretsSuite::versions("team-eu", key); }
  // Counts only requests signed with the key of the "files" profile. Objects placed by put_object
  // do not show up here, so a count of zero PUTs speaks for the command alone.
  int requests_with(const std::string& method) {
    int n = 0;
    for (const auto& r : fake().requests())
      if (r["method"] == method && r["accessKey"] == "AKIDSECRETSS3") ++n;
    return n;
  }

  std::filesystem::path repo;
};

// A new file: encrypted by sops to the chosen keys, written to S3 only where nothing is, then
// registered (without the lastDeploy the page sent) and copied to the repository.
TEST_F(CreateImport, CreateWritesTheObjectThenTheRegistryThenTheRepositoryCopy) {
  Json file = file_json("new1", "team/new1.enc.json", (repo / "new1.enc.json").string());
  // A complete lastDeploy record is sent on purpose: it must be dropped because it is not accepted
  // from the caller, not because it is malformed.
  file["lastDeploy"] = {{"mode", "direct"}, {"at", "2024-01-01T00:00:00Z"}, {"target", "x"}, {"s3Etag", "\"e\""},
                        {"created", 1}, {"updated", 0}, {"unchanged", 0}, {"failed", 0}};
  const Json registry = commands->ok("secrets_create_file", create_args(file, {kArn, kAliasArn}));
  ASSERT_EQ(registry["files"].size(), 1u) << registry.dump();
  EXPECT_EQ(registry["files"][0]["id"], "new1");
  // The reply may leave the member out or set it to null; the next check reads the registry again
  // to see that nothing was stored either.
  EXPECT_TRUE(!registry["files"][0].contains("lastDeploy") || registry["files"][0]["lastDeploy"].is_null());
  EXPECT_EQ(load_workspace().files.at(0).last_deploy, std::nullopt);

  const Json stored = versions("team/new1.enc.json");
  // One version means the object was written exactly once.
  ASSERT_EQ(stored.size(), 1u);
  const std::string object = stored[0]["body"];
  const Json doc = Json::parse(object);
  ASSERT_EQ(doc["sops"]["kms"].size(), 2u) << object;
  // The keys keep the order in which they were chosen.
  EXPECT_EQ(doc["sops"]["kms"][0]["arn"], kArn);
  EXPECT_EQ(doc["sops"]["kms"][1]["arn"], kAliasArn);
  EXPECT_EQ(doc["sops"]["unencrypted_suffix"], "_unencrypted");
  EXPECT_EQ(object.find("hunter2-long"), std::string::npos);
  // The repository copy must be the very bytes sent to S3; encrypting a second time for it could
  // give a different text.
  EXPECT_EQ(read_bytes(repo / "new1.enc.json"), object);

  // Starts false so that a run without any PUT fails as well. If-None-Match with * makes S3 itself
  // refuse the write when the key exists, which covers an object that appears after an earlier
  // check.
  bool conditional = false;
  for (const auto& r : fake().requests())
    if (r["method"] == "PUT") conditional = r["headers"].value("if-none-match", "") == "*";
  EXPECT_TRUE(conditional);
}

// Each refusal of a create leaves S3 and the workspace as they were.
TEST_F(CreateImport, CreateRefusalsWriteNothing) {
  // Registers the file that the first two cases collide with, one by its location and the other by
  // its id.
  commands->ok("secrets_create_file", create_args(file_json("taken", "team/taken.json")));
  write_bytes(repo / "exists.json", "{}");
  put_object("team/occupied.json", "old bytes");
  // Longer than the 120 characters a refusal quotes; the rest is replaced by an ellipsis, the
  // bytes E2 80 A6.
  const std::string long_text(200, 'x');
  struct Case {
    const char* name;
    Json args;
    std::string want;
  };
  // Apart from the first two, each row has an id and key of its own and breaks a single rule, so
  // the message shows which check stopped it.
  const Case cases[] = {
      {"same location", create_args(file_json("other", "team/taken.json")), "This S3 location is already managed."},
      {"same id", create_args(file_json("taken", "team/else.json")), "This S3 location is already managed."},
      {"no keys", create_args(file_json("a1", "team/a1.json"), Json::array()), "Choose at least one KMS key."},
      {"not an arn", create_args(file_json("a2", "team/a2.json"), {kArn, "alias/team"}),
       "alias/team is not a KMS key or alias ARN."},
      {"long text cut", create_args(file_json("a3", "team/a3.json"), {long_text}),
       std::string(120, 'x') + "\xE2\x80\xA6 is not a KMS key or alias ARN."},
      {"no wrapper", create_args(file_json("a4", "team/a4.json"), {kArn}, "{\"secrets\": {}}"),
       "The document has no \"stage_secrets\" wrapper key."},
      {"repository file there", create_args(file_json("a5", "team/a5.json", (repo / "exists.json").string())),
       "A file already exists at the repository path; import it instead of creating a new one."},
      {"object there", create_args(file_json("a6", "team/occupied.json")),
       "An object already exists at that S3 location. Import it instead."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands->refused("secrets_create_file", c.args), c.want) << c.name;
  }
  // The one file is "taken" from the setup; no refused case was registered.
  EXPECT_EQ(load_workspace().files.size(), 1u);
  EXPECT_EQ(read_bytes(repo / "exists.json"), "{}");
  const Json occupied = versions("team/occupied.json");
  ASSERT_EQ(occupied.size(), 1u);
  EXPECT_EQ(occupied[0]["body"], "old bytes");
  // The a5 key matters most here: its refusal is about the repository path, and the empty key
  // shows that this is checked before the upload.
  for (const char* key : {"team/a1.json", "team/a3.json", "team/a4.json", "team/a5.json"})
    EXPECT_TRUE(versions(key).empty()) << key;
}

// While another command works on the id, a create fails at once instead of waiting.
TEST_F(CreateImport, CreateRefusesWhileTheFileIsLocked) {
  // The permit is held in a named variable so that it lives through the command below; as a
  // temporary it would be gone before the create starts. The id must be the one passed to
  // file_json.
  FileLockPermit held = lock_managed_file("busy");
  EXPECT_EQ(commands->refused("secrets_create_file", create_args(file_json("busy", "team/busy.json"))),
            "Another operation on this file is still running.");
  EXPECT_TRUE(versions("team/busy.json").empty());
}

// The plaintext has no cap of its own (3 MiB pass every check and sops), but an encrypted
// text the reads would refuse never reaches S3: it is refused before any PutObject.
TEST_F(CreateImport, CreateRefusesAnEncryptedTextOverTheReadLimitBeforeWriting) {
  std::string plain = "{\"stage_secrets\": {\"big\": {\"BLOB\": \"" + std::string(3u << 20, 'q') + "\"}}}";
  EXPECT_EQ(commands->refused("secrets_create_file", create_args(file_json("big", "team/big.json"), {kArn}, plain)),
            "The encrypted file would be larger than 1 MiB; nothing was written.");
  // Counting requests is stricter than looking for the object, as it would also catch an upload
  // that was removed again.
  EXPECT_EQ(requests_with("PUT"), 0);
  EXPECT_TRUE(load_workspace().files.empty());
}

// An S3 object is registered where it lies (no write); a missing repository copy is written.
TEST_F(CreateImport, ImportFromS3RegistersTheObjectWhereItLies) {
  const std::string object = encrypted(kPlain);
  put_object("team/prod.json", object);
  // No profile called "ignored" is configured, so the import can only succeed by reading through
  // the file's own s3Profile.
  const Json source = {{"kind", "s3"}, {"profile", "ignored"}, {"uri", "s3://team-eu/team/prod.json"}};
  const Json registry = commands->ok(
      "secrets_import_file", {{"file", file_json("prod", "team/prod.json", (repo / "prod.json").string())}, {"source", source}});
  EXPECT_EQ(registry["files"][0]["s3Uri"], "s3://team-eu/team/prod.json");
  EXPECT_EQ(requests_with("PUT"), 0);
  // Still the single version that put_object made.
  EXPECT_EQ(versions("team/prod.json").size(), 1u);
  EXPECT_EQ(read_bytes(repo / "prod.json"), object);
}

// A local file is uploaded unchanged; the same bytes already in S3 count as uploaded, and an
// existing repository copy is left alone even when it differs.
TEST_F(CreateImport, ImportOfALocalFileUploadsItWithoutReplacingAnything) {
  const std::string object = encrypted(kPlain);
  write_bytes(repo / "local.enc.json", object);
  // Differs from the imported file on purpose, so that an overwrite would show.
  write_bytes(repo / "copy.json", "an older copy");
  const Json source = {{"kind", "local"}, {"path", (repo / "local.enc.json").string()}};
  commands->ok("secrets_import_file",
               {{"file", file_json("loc", "team/loc.json", (repo / "copy.json").string())}, {"source", source}});
  const Json stored = versions("team/loc.json");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["body"], object);
  EXPECT_EQ(read_bytes(repo / "copy.json"), "an older copy");

  // The key already holds the same bytes, so this import must succeed without adding a version. A
  // key with different bytes is refused in the next test.
  put_object("team/same.json", object);
  commands->ok("secrets_import_file", {{"file", file_json("same", "team/same.json")}, {"source", source}});
  EXPECT_EQ(versions("team/same.json").size(), 1u);
  // Both imports came from one local file: the location and the id have to be unique, the source
  // does not.
  EXPECT_EQ(load_workspace().files.size(), 2u);
}

TEST_F(CreateImport, ImportRefusals) {
  const std::string object = encrypted(kPlain);
  write_bytes(repo / "local.json", object);
  // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and the quote that follows
  // cannot continue it.
  write_bytes(repo / "latin1.json", "{\"caf\xE9\": 1}");
  // 1048577 bytes, one more than the 1 MiB allowed.
  write_bytes(repo / "big.json", std::string((1u << 20) + 1, ' '));
  // Properly encrypted, so only the missing wrapper key can stop it; the refusal lists the keys
  // that were found.
  write_bytes(repo / "two.json", encrypted("{\"a_secrets\": {}, \"b_secrets\": {}}"));
  put_object("team/other.json", "different bytes");
  put_object("team/taken.json", object);
  // Makes the location managed for the first row below, whose local source would otherwise be
  // fine.
  commands->ok("secrets_import_file", {{"file", file_json("taken", "team/taken.json")},
                                       {"source", {{"kind", "s3"}, {"uri", "s3://team-eu/team/taken.json"}}}});
  auto local = [&](const std::string& name) { return Json{{"kind", "local"}, {"path", (repo / name).string()}}; };
  struct Case {
    const char* name;
    Json file;
    Json source;
    std::string want;
  };
  // In the second row the source URI differs from the managed one only by a space at the end, so
  // the two are compared exactly, without trimming. No object exists at that key, yet the message
  // is about the location, not about a missing object.
  const Case cases[] = {
      {"already managed", file_json("t2", "team/taken.json"), local("local.json"), "This S3 location is already managed."},
      {"s3 uri differs", file_json("s1", "team/taken2.json"),
       {{"kind", "s3"}, {"uri", "s3://team-eu/team/taken2.json "}},
       "When importing from S3 the managed location is the source object."},
      {"s3 uri absent", file_json("s2", "team/taken2.json"), {{"kind", "s3"}},
       "When importing from S3 the managed location is the source object."},
      {"unknown kind", file_json("u1", "team/u1.json"), {{"kind", "git"}}, "Unknown source."},
      {"no path", file_json("l1", "team/l1.json"), {{"kind", "local"}}, "Choose a file."},
      {"not utf-8", file_json("l2", "team/l2.json"), local("latin1.json"), "File is not UTF-8 JSON."},
      {"over 1 MiB", file_json("l3", "team/l3.json"), local("big.json"), "The encrypted file is larger than 1 MiB."},
      {"wrapper missing", file_json("l4", "team/l4.json"), local("two.json"),
       "The file has no \"stage_secrets\" wrapper key (found: a_secrets, b_secrets)."},
      {"different object", file_json("l5", "team/other.json"), local("local.json"),
       "A different object already exists at that S3 location. Choose another location or import from S3."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commands->refused("secrets_import_file", {{"file", c.file}, {"source", c.source}}), c.want) << c.name;
  }
  // Only "taken" from the setup is registered.
  EXPECT_EQ(load_workspace().files.size(), 1u);
  const Json other = versions("team/other.json");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0]["body"], "different bytes");
  for (const char* key : {"team/l2.json", "team/l3.json", "team/l4.json"}) EXPECT_TRUE(versions(key).empty()) << key;
}

// Inspection reads the metadata and the digest of the bytes as read, never decrypting.
TEST_F(CreateImport, InspectionOfLocalAndS3Sources) {
  const std::string object = encrypted(kPlain);
  write_bytes(repo / "local.json", object);
  put_object("team/prod.json", object);
  const std::string log = (home.home() / ".fake-sops.log").string();
  // Measured after the fixture has encrypted its text, so that only a sops run started by the
  // inspections can make the log grow. If there is no log, both readings are 0.
  const auto runs_before = read_bytes(log).size();

  const Json local = commands->ok("secrets_inspect_source",
                                  {{"source", {{"kind", "local"}, {"path", (repo / "local.json").string()}}}});
  // A local file has no S3 identity and no bucket, so these two members are null rather than false
  // or empty.
  EXPECT_TRUE(local["object"].is_null());
  EXPECT_TRUE(local["versioningEnabled"].is_null());
  // The digest is of the encrypted file as it lies on disk, not of the plaintext.
  EXPECT_EQ(local["sha256"], sha256_hex(object));
  EXPECT_EQ(local["summary"]["kms"][0]["arn"], kArn);
  EXPECT_EQ(local["summary"]["wrapperKeys"], Json::array({"stage_secrets"}));
  // Secret names can be listed without decrypting because sops encrypts the values and leaves the
  // member names readable.
  EXPECT_EQ(local["summary"]["secretNames"]["stage_secrets"], Json::array({"app/db"}));

  const Json remote = commands->ok(
      "secrets_inspect_source", {{"source", {{"kind", "s3"}, {"profile", "files"}, {"uri", "s3://team-eu/team/prod.json"}}}});
  EXPECT_EQ(remote["sha256"], sha256_hex(object));
  EXPECT_EQ(remote["versioningEnabled"], true);
  // The etag must be the one S3 holds for the stored version, so that the caller can later
  // recognise the same object.
  EXPECT_EQ(remote["object"]["etag"], versions("team/prod.json")[0]["etag"]);
  EXPECT_EQ(remote["object"]["size"], static_cast<std::int64_t>(object.size()));
  EXPECT_EQ(read_bytes(log).size(), runs_before);  // sops never ran
  // Inspecting a source does not register it.
  EXPECT_TRUE(load_workspace().files.empty());
}

TEST_F(CreateImport, InspectionRefusals) {
  // Has the expected wrapper key but no sops section, so only the missing metadata can be the
  // reason for the refusal.
  write_bytes(repo / "plain.json", "{\"stage_secrets\": {}}");
  // The two S3 rows name no existing object; each must be stopped by the missing field alone.
  const struct {
    const char* name;
    Json source;
    std::string want;
  } cases[] = {
      {"no profile", {{"kind", "s3"}, {"uri", "s3://team-eu/a.json"}}, "Choose a profile."},
      {"no uri", {{"kind", "s3"}, {"profile", "files"}}, "Choose an S3 object."},
      {"unknown kind", {{"kind", "http"}}, "Unknown source."},
      {"no sops metadata", {{"kind", "local"}, {"path", (repo / "plain.json").string()}},
       "File has no \"sops\" metadata; it is not SOPS-encrypted."},
      {"missing file", {{"kind", "local"}, {"path", (repo / "none.json").string()}}, "File does not exist."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commands->refused("secrets_inspect_source", {{"source", c.source}}), c.want) << c.name;
}

// The deploy side asks only for the object's identity: one HEAD, no body fetched.
TEST_F(CreateImport, HeadGivesTheIdentityWithoutTheBody) {
  put_object("team/prod.json", encrypted(kPlain));
  aws::ServiceClient client = run_task(s3_client_for_bucket("files", "team-eu"));
  // Clears the recorded requests after the client has been made, so whatever that step sent is not
  // counted in the list checked at the end.
  fake().control("DELETE", "/requests");
  const std::optional<S3ObjectInfo> head = run_task(head_encrypted_object(client, "files", "team-eu", "team/prod.json"));
  // An object that is not there gives an empty optional, not an error.
  const std::optional<S3ObjectInfo> missing = run_task(head_encrypted_object(client, "files", "team-eu", "team/no.json"));
  const EncryptedObject read =
      run_task(read_encrypted_object(client, "files", "team-eu", "team/prod.json", std::nullopt, std::nullopt));
  ASSERT_TRUE(head);
  // The full read serves as the reference: the HEAD must report the same identity as the GET of
  // the same object.
  EXPECT_EQ(head->etag, read.info.etag);
  EXPECT_EQ(head->version_id, read.info.version_id);
  EXPECT_EQ(head->size, read.info.size);
  EXPECT_EQ(head->last_modified, read.info.last_modified);
  EXPECT_FALSE(missing);
  std::vector<std::string> methods;
  for (const auto& r : fake().requests())
    if (r["accessKey"] == "AKIDSECRETSS3") methods.push_back(r["method"]);
  // The exact list, in order, shows one request per call: neither head call falls back to a GET,
  // not even for the missing key.
  EXPECT_EQ(methods, (std::vector<std::string>{"HEAD", "HEAD", "GET"}));
}

}  // namespace
}  // namespace create_import_cases

}  // namespace create_import_itest
