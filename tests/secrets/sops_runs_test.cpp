#include "secrets/sops_runs.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_document.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::secrets {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::run_task;
using testing::TempHome;

const std::string kArnA = "arn:aws:kms:eu-west-1:111111111111:key/aaaa-1";
const std::string kArnB = "arn:aws:kms:eu-west-1:222222222222:key/bbbb-2";

std::string fake_sops() {
  const char* dir = std::getenv("CALDERIX_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/tests/fakes/sops/sops";
}

SopsKmsEntry key(const std::string& arn, std::optional<std::string> profile = std::nullopt) {
  SopsKmsEntry k;
  k.arn = arn;
  k.account = arn.substr(22, 12);
  k.aws_profile = std::move(profile);
  return k;
}

struct SopsFixture : ::testing::Test {
  TempHome home;
  void settings(const std::string& json) { std::ofstream(home.home() / ".fake-sops.json") << json; }
  // The fake's log: one parsed line per run.
  std::vector<Json> runs() const {
    std::vector<Json> out;
    std::istringstream in(read_file(home.home() / ".fake-sops.log"));
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<std::string> profiles_run() const {
    std::vector<std::string> out;
    for (const auto& r : runs()) out.push_back(r["profile"].is_null() ? "" : r["profile"].get<std::string>());
    return out;
  }
  ManagedFile file() const {
    ManagedFile f;
    f.s3_profile = "reader";
    f.kms_profile_map = {{"111111111111", "prof-a"}, {"222222222222", "prof-b"}};
    return f;
  }
  std::string encrypt(const std::string& plaintext, std::vector<SopsKmsEntry> keys, ManagedFile f) {
    EncryptRequest r;
    r.sops_path = fake_sops();
    r.plaintext = plaintext;
    r.keys = std::move(keys);
    r.file_name = "prod.json";
    r.document = json::parse_json_document(plaintext);
    r.file = std::move(f);
    return run_task(sops_encrypt(std::move(r), SopsTimings{std::chrono::seconds(30)}));
  }
  std::string encrypt_error(const std::string& plaintext, std::vector<SopsKmsEntry> keys, ManagedFile f) {
    try {
      encrypt(plaintext, std::move(keys), std::move(f));
    } catch (const UserError& e) {
      return e.what();
    }
    return "";
  }
  std::string decrypt_error(const std::string& encrypted, std::vector<SopsKmsEntry> keys, ManagedFile f,
                            SopsTimings t = SopsTimings{std::chrono::seconds(30)}) {
    try {
      run_task(sops_decrypt(fake_sops(), encrypted, std::move(keys), f.kms_profile_map, f.s3_profile, t));
    } catch (const UserError& e) {
      return e.what();
    }
    return "";
  }
};

TEST(MappedProfiles, OrderAndFilter) {
  struct Case {
    std::vector<SopsKmsEntry> keys;
    std::map<std::string, std::string> map;
    std::string fallback;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{key(kArnB), key(kArnA)}, {{"111111111111", "a"}, {"222222222222", "b"}, {"000000000000", "z"}}, "s3",
       {"b", "a", "z", "s3"}},
      {{key(kArnA)}, {{"111111111111", "same"}, {"222222222222", "same"}}, "same", {"same"}},
      {{key(kArnA)}, {}, "", {}},
      {{key(kArnA)}, {}, " ", {}},
      {{key(kArnA)}, {{"111111111111", "bad name"}}, "ok", {"ok"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mapped_profiles(c.keys, c.map, c.fallback), c.want);
}

TEST(ClassifySopsError, FirstClassWins) {
  const std::pair<const char*, const char*> cases[] = {
      {"Error: MAC MISMATCH", "mac"},
      {"AccessDeniedException ... token", "denied"},
      {"User is not authorized to perform", "denied"},
      {"the SSO session has expired", "auth"},
      {"Error unmarshalling input", "format"},
      {"something else", "other"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(classify_sops_error(in), want) << in;
}

TEST(SopsErrorSummary, LastLineRedactedAndCut) {
  EXPECT_EQ(sops_error_summary("first\n  last one  \r\n\n  \n", {}), "last one");
  EXPECT_EQ(sops_error_summary("", {}), "");
  EXPECT_EQ(sops_error_summary("leaked hunter22 and abcde", {"hunter22", "abcde"}),
            "leaked \xE2\x80\xB9redacted\xE2\x80\xBA and abcde");
  EXPECT_EQ(sops_error_summary("said \\\"quoted\\\"x", {"\"quoted\"x"}), "said \xE2\x80\xB9redacted\xE2\x80\xBA");
  EXPECT_EQ(sops_error_summary(std::string(400, 'x'), {}), std::string(300, 'x') + "\xE2\x80\xA6");
}

TEST(SopsFileName, LastSegment) {
  EXPECT_EQ(sops_file_name("a/b/prod.json"), "prod.json");
  EXPECT_EQ(sops_file_name("prod.json"), "prod.json");
  EXPECT_EQ(sops_file_name(""), "secrets.enc.json");
}

TEST(JsonValuesEqual, NumbersByCanonicalTextMembersInOrder) {
  auto eq = [](const char* a, const char* b) {
    return json_values_equal(json::parse_json_document(a), json::parse_json_document(b));
  };
  EXPECT_TRUE(eq("[1.50, 1e3]", "[1.5, 1000]"));
  EXPECT_FALSE(eq("-0", "0"));
  EXPECT_FALSE(eq(R"({"a":1,"b":2})", R"({"b":2,"a":1})"));
  EXPECT_FALSE(eq(R"(["1"])", "[1]"));
  EXPECT_FALSE(eq("12345678901234567890", "12345678901234567000"));
}

TEST(RestoreMetadataProfiles, PutsBackTheRequestedProfilesByteForByte) {
  const std::string text = "{\n  \"w\": {\"aws_profile\": \"keep\"},\n  \"sops\": {\"kms\": [\n    {\"arn\": \"" + kArnA +
                           "\", \"aws_profile\" :  \"run-a\"},\n    {\"aws_profile\":\"run-b\", \"arn\": \"" + kArnB +
                           "\"}\n  ], \"version\": \"3\"}\n}";
  std::string out = restore_metadata_profiles(text, {key(kArnB, "orig-b"), key(kArnA)});
  std::string want = text;
  want.replace(want.find("\"run-a\""), 7, "\"\"");
  want.replace(want.find("\"run-b\""), 7, "\"orig-b\"");
  EXPECT_EQ(out, want);

  auto error = [](const std::string& t) {
    try {
      restore_metadata_profiles(t, {});
    } catch (const UserError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error("[1]"), "Encrypted document is not a JSON object.");
  EXPECT_EQ(error(R"({"a":1})"), "SOPS output has no metadata.");
  EXPECT_EQ(error(R"({"sops":{"kms":[{"arn":")" + kArnA + R"(","aws_profile":"x"}],"c":{"aws_profile":"y"}}})"),
            "SOPS metadata has more profiles than keys.");
  EXPECT_EQ(error(R"({"sops":{"kms":[{"arn":")" + kArnA + R"("}]}})"),
            "SOPS metadata profiles do not line up with its keys.");
  EXPECT_EQ(error(R"({"sops":{"kms":[{"arn":")" + kArnA + R"(","aws_profile":1}]}})"),
            "Unexpected SOPS metadata layout.");
}

TEST_F(SopsFixture, EncryptsProvesAndRestoresProfiles) {
  const std::string plain = R"({"stage_secrets": {"db": "hunter2-long", "port": 5432, "ratio": 1.0}})";
  std::string enc = encrypt(plain, {key(kArnA, "team-a"), key(kArnB)}, file());
  SopsSummary s = parse_sops_metadata(enc);
  ASSERT_EQ(s.kms.size(), 2u);
  EXPECT_EQ(s.kms[0].aws_profile, "team-a");
  EXPECT_FALSE(s.kms[1].aws_profile.has_value());  // written back as ""
  EXPECT_EQ(enc.find("hunter2-long"), std::string::npos);

  auto log = runs();
  ASSERT_EQ(log.size(), 2u);  // encrypt, then the proving decrypt
  EXPECT_EQ(log[0]["argv"][2], "encrypt");
  EXPECT_EQ(log[0]["argv"][8], "prod.json");
  EXPECT_EQ(log[0]["profile"], "prof-a");
  EXPECT_EQ(log[0]["configMode"], 0600);
  EXPECT_EQ(log[0]["folderMode"], 0700);
  EXPECT_TRUE(fs::path(log[0]["argv"][1].get<std::string>()).filename() == ".sops.yaml");
  EXPECT_FALSE(fs::exists(fs::path(log[0]["argv"][1].get<std::string>()).parent_path()));
  // The child sees only the variables chosen for it.
  for (const auto& name : log[0]["env"]) {
    std::string n = name;
    EXPECT_TRUE(n == "PATH" || n == "HOME" || n == "AWS_SDK_LOAD_CONFIG" || n == "AWS_PROFILE" ||
                n == "AWS_CONFIG_FILE" || n == "AWS_SHARED_CREDENTIALS_FILE")
        << n;
  }
  for (const auto& arg : log[0]["argv"]) EXPECT_EQ(arg.get<std::string>().find("hunter2"), std::string::npos);
}

TEST_F(SopsFixture, DecryptTriesCandidatesInOrder) {
  std::string enc = encrypt(R"({"w": {"k": "value-1"}})", {key(kArnA), key(kArnB)}, file());
  std::filesystem::remove(home.home() / ".fake-sops.log");
  settings(R"({"deny": {")" + kArnA + R"(": ["prof-a", "prof-b"], ")" + kArnB + R"(": ["prof-a"]},
              "expired": ["prof-b"]})");
  auto doc = run_task(sops_decrypt(fake_sops(), enc, parse_sops_metadata(enc).kms, file().kms_profile_map, "reader",
                                   SopsTimings{std::chrono::seconds(30)}));
  EXPECT_EQ(doc.profile, "reader");
  EXPECT_EQ(doc.document.find("w")->find("k")->text, "value-1");
  EXPECT_EQ(profiles_run(), (std::vector<std::string>{"prof-a", "prof-b", "reader"}));

  std::filesystem::remove(home.home() / ".fake-sops.log");
  settings(R"({"deny": {")" + kArnA + R"(": ["prof-a", "reader"], ")" + kArnB + R"(": ["prof-a", "reader"]},
              "expired": ["prof-b"]})");
  EXPECT_EQ(decrypt_error(enc, parse_sops_metadata(enc).kms, file()),
            "Could not decrypt with any mapped profile \xE2\x80\x94 prof-a: access denied; prof-b: not signed in (run "
            "aws sso login --profile prof-b); reader: access denied.");
  ManagedFile none;
  EXPECT_EQ(decrypt_error(enc, parse_sops_metadata(enc).kms, none),
            "No AWS profile is mapped to this file's KMS key accounts.");
}

TEST_F(SopsFixture, DecryptStopsAtOnceForDamagedFilesAndRunnerFaults) {
  std::string enc = encrypt(R"({"w": {"k": "value-1"}})", {key(kArnA)}, file());
  std::string tampered = enc;
  tampered.replace(tampered.find("\"lastmodified\": \"") + 17, 1, "1");
  std::filesystem::remove(home.home() / ".fake-sops.log");
  EXPECT_EQ(decrypt_error(tampered, {key(kArnA)}, file()),
            "SOPS MAC mismatch: the encrypted file was modified outside SOPS or is corrupt. Nothing was decrypted.");
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(decrypt_error("{not json", {key(kArnA)}, file()), "SOPS could not read this file as encrypted JSON.");

  settings(R"({"mode": "non-utf8"})");
  EXPECT_EQ(decrypt_error(enc, {key(kArnA)}, file()), "Decrypted document is not UTF-8.");
  settings(R"({"mode": "hang"})");
  EXPECT_EQ(decrypt_error(enc, {key(kArnA)}, file(), SopsTimings{std::chrono::milliseconds(300)}), "sops timed out.");
  std::filesystem::remove(home.home() / ".fake-sops.log");
  settings(R"({"mode": "signal"})");
  std::string err = decrypt_error(enc, {key(kArnA)}, file());
  EXPECT_EQ(err.rfind("Could not decrypt with any mapped profile", 0), 0u) << err;
  EXPECT_EQ(runs().size(), 3u);  // a killed run is a failed candidate: prof-a, prof-b, reader
}

TEST_F(SopsFixture, EncryptionIsProvedBeforeItIsAnswered) {
  const std::string plain = R"({"w": {"big": 12345678901234567890, "s": "secret-value"}})";
  struct Case {
    std::string settings;
    std::string text;
  };
  const std::string verification =
      "Verification failed: the re-encrypted file does not decrypt to the edited document (SOPS may not represent a "
      "number exactly; quote it as a string). Nothing was saved.";
  const std::string key_set = "SOPS encrypted to a different key set than requested; nothing was saved.";
  const Case cases[] = {
      {R"({"mode": "bigint-float", "modeFor": "decrypt"})", verification},
      {R"({"mode": "reorder", "modeFor": "decrypt"})", verification},
      {R"({"mode": "add-key"})", key_set},
      {R"({"mode": "drop-key"})", key_set},
      {R"({"mode": "secret-stderr"})",
       "SOPS could not encrypt the file (error: could not process value \xE2\x80\xB9redacted\xE2\x80\xBA for the key). "
       "Every KMS key needs a working profile (111111111111 \xE2\x86\x92 prof-a, 222222222222 \xE2\x86\x92 prof-b)."},
      {R"({"expired": ["prof-a"]})",
       "SOPS could not encrypt the file (a mapped profile is not signed in). Every KMS key needs a working profile "
       "(111111111111 \xE2\x86\x92 prof-a, 222222222222 \xE2\x86\x92 prof-b)."},
      {R"({"deny": {")" + std::string(kArnB) + R"(": ["prof-b"]}})",
       "SOPS could not encrypt the file (a profile lacks kms:Encrypt/GenerateDataKey on one of the keys). Every KMS "
       "key needs a working profile (111111111111 \xE2\x86\x92 prof-a, 222222222222 \xE2\x86\x92 prof-b)."},
  };
  for (const auto& c : cases) {
    settings(c.settings);
    EXPECT_EQ(encrypt_error(plain, {key(kArnA), key(kArnB)}, file()), c.text) << c.settings;
  }
  // The same key requested twice and given once passes; 1.0 that comes back as written passes.
  settings("{}");
  EXPECT_EQ(encrypt_error(R"({"w": {"n": 1.0}})", {key(kArnA), key(kArnA)}, file()), "");
  // No private folder is left behind by any of these runs.
  for (const auto& r : runs()) {
    if (r["argv"][0] == "--config") {
      EXPECT_FALSE(fs::exists(fs::path(r["argv"][1].get<std::string>()).parent_path()));
    }
  }
}

}  // namespace
}  // namespace calderix::secrets
