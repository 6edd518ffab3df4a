// The encrypted credential store with its key in an in-memory keyring, and the removal of
// the access keys of legacy S3 connections.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <fstream>

#include "aws/aws_commands.hpp"
#include "aws/credentials/credential_store.hpp"
#include "core/errors.hpp"
#include "fakes/memory_key_store.hpp"
#include "support/temp_home.hpp"

namespace credential_store_test {

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::MemoryKeyStore;
using calderix::testing::read_file;
using calderix::testing::TempHome;

namespace {

// AES-256-GCM written here from OpenSSL's documentation, independently of the store: the
// nonce, then the ciphertext, then the 16-byte tag.
std::string seal(const std::string& key, const std::string& nonce, const std::string& plain) {
  // The context is a raw pointer owned by this function, so an early return added before
  // EVP_CIPHER_CTX_free would leak it.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // GCM ciphertext is as long as its plaintext, so the buffer needs just 16 more bytes for the
  // tag. The 7-byte text {"k":1} gives 23 bytes here, with the tag from offset 7, and 35 bytes
  // once the 12-byte nonce is put in front.
  std::string out(plain.size() + 16, '\0');
  int len = 0;
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The cipher is chosen first, without key or nonce, because the nonce length has to be set on a
  // context that knows its cipher and before the nonce itself is handed over.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, u(key), u(nonce));
  EVP_EncryptUpdate(ctx, o, &len, u(plain), static_cast<int>(plain.size()));
  // For GCM this step writes no more ciphertext, but it completes the tag, which cannot be read
  // before it.
  EVP_EncryptFinal_ex(ctx, o + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return nonce + out;
}

// A keyring that answers a number of times and then cannot be reached.
class FadingKeys final : public KeyStore {
 public:
  explicit FadingKeys(int answers) : answers_(answers) {}
  StoreKey load() override {
    // The count is compared before it is lowered, so FadingKeys(1) finds the key on the first load
    // and is unavailable from the second on. The key equals the one the fixture sets, so a file
    // saved through the fixture's store can be decrypted with this one.
    if (answers_-- > 0) return {StoreKey::Status::Found, std::string(32, '\x11'), {}};
    return {StoreKey::Status::Unavailable, {}, "the keyring went away"};
  }
  std::optional<std::string> save(std::string_view) override { return std::string("the keyring went away"); }

 private:
  int answers_;
};

// The tests work on the file behind the store's back: they read its bytes, replace them, or change
// the key in the shared keyring between two calls on one store. Each test has its own temporary
// home, so no file, key or log line passes from one to the next.
class CredentialStoreTest : public ::testing::Test {
 protected:
  // The default member initialisers have run before this body, so keys already points to a
  // keyring. Tests that want a store without a key have to reset it.
  CredentialStoreTest() { keys->key = std::string(32, '\x11'); }
  CredentialStore make() { return CredentialStore(file, keys); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // following load reads it. Earlier contents are cut off, not appended to.
  void write_raw(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  TempHome home;  // the application log lands here
  // Built from home, which therefore has to stay declared above it.
  std::filesystem::path file = home.root() / "credentials.enc";
  std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
};

TEST_F(CredentialStoreTest, SavesEncryptedWithANewNonceEachTime) {
  auto store = make();
  const CredentialsMap map = {{"calderix-a-access", "AKIA"}, {"other", "secret text"}};
  ASSERT_FALSE(store.save(map));
  const std::string first = read_file(file);
  ASSERT_FALSE(store.save(map));
  const std::string second = read_file(file);
  // The sum is the nonce, a ciphertext as long as the compact JSON, and the tag; a header or
  // padding added to the format would break it.
  EXPECT_EQ(first.size(), 12 + codec::to_compact(codec::write(map)).size() + 16);
  // Both saves use the same key and the same map, so the nonce has to differ: repeating one under
  // the same GCM key would expose how the plaintexts relate and weaken the tag.
  EXPECT_NE(first.substr(0, 12), second.substr(0, 12));
  EXPECT_EQ(first.find("secret text"), std::string::npos);
  EXPECT_EQ(store.load(), map);
  // With the older file put back, load has to take the nonce from the file itself; one remembered
  // from the latest save would not decrypt it.
  write_raw(first);
  EXPECT_EQ(store.load(), map);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that stat also reports, leaving the permissions: read and
  // write for the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CredentialStoreTest, AFirstSaveMakesARandomKeyInTheKeyring) {
  // Neither a key nor a file exists now, which is the state in which a save may make a key. With a
  // file present the same missing key makes save refuse, as a later test shows.
  keys->key.reset();
  auto store = make();
  ASSERT_FALSE(store.save({{"k", "v"}}));
  ASSERT_TRUE(keys->key);
  EXPECT_EQ(keys->key->size(), 32u);
  EXPECT_NE(*keys->key, std::string(32, '\0'));
  EXPECT_EQ(store.load(), (CredentialsMap{{"k", "v"}}));
}

TEST_F(CredentialStoreTest, BadFilesAreRemovedAndTheStoreStartsEmpty) {
  struct Case {
    std::string name, bytes, warning;
  };
  auto store = make();
  // The lengths sit around the 12-byte nonce. With 11 bytes there is no whole nonce, so the length
  // check answers; with 12 the check passes but no tag follows; 40 bytes have the full shape, 12 +
  // 12 + 16, and fail because the tag does not match.
  const std::vector<Case> cases = {
      {"11 bytes", std::string(11, 'x'), "Invalid credentials file (too short), removing and starting fresh"},
      {"12 bytes", std::string(12, 'x'), "Failed to decrypt credentials"},
      {"damaged", std::string(40, 'x'), "Failed to decrypt credentials"},
  };
  for (const auto& c : cases) {
    // Written anew in each pass, since the load of the pass before removed the file.
    write_raw(c.bytes);
    EXPECT_TRUE(store.load().empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    EXPECT_NE(home.log_text().find(c.warning), std::string::npos) << c.name;
  }
}

TEST_F(CredentialStoreTest, APlaintextThatIsNotAnObjectOfTextsIsRemoved) {
  auto store = make();
  // A null warning marks the text that must load. That case shows that seal and the store agree on
  // key and layout, so the other texts are refused for their contents and not because they failed
  // to decrypt.
  for (auto [plain, warning] : std::initializer_list<std::pair<std::string, const char*>>{
           {R"({"k":1})", "Invalid JSON in credentials file, removing and starting fresh: "},
           {R"(["k"])", "Invalid JSON in credentials file, removing and starting fresh: "},
           {"\xff\xfe", "Invalid UTF-8 in credentials file, removing and starting fresh"},
           {R"({"k":"v"})", nullptr}}) {
    // Sealing with the key from the keyring gets the bytes past the tag check, so the parsing of
    // the plaintext is what gets tested.
    write_raw(seal(*keys->key, std::string(12, '\x07'), plain));
    auto loaded = store.load();
    // Compares two truths: the file is still there exactly when no warning is expected.
    EXPECT_EQ(std::filesystem::exists(file), warning == nullptr) << plain;
    if (warning) {
      EXPECT_TRUE(loaded.empty());
      EXPECT_NE(home.log_text().find(warning), std::string::npos) << plain;
    } else {
      EXPECT_EQ(loaded, (CredentialsMap{{"k", "v"}}));  // the layout: nonce, ciphertext, tag
    }
  }
}

TEST_F(CredentialStoreTest, AWrongKeyRemovesTheFileAMissingKeyKeepsIt) {
  auto store = make();
  ASSERT_FALSE(store.save({{"k", "v"}}));
  const std::string saved = read_file(file);

  keys->key.reset();  // the keyring lost it (or another keyring answers)
  EXPECT_TRUE(store.load().empty());
  EXPECT_EQ(read_file(file), saved);
  // Saving under a fresh key would overwrite data that the lost key could still open if it came
  // back, so the store refuses and leaves the file byte for byte as it was.
  auto refused = store.save({{"k", "new"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused,
            "The credentials key is missing from the keyring, so the saved credentials were kept as they are.");
  EXPECT_EQ(read_file(file), saved);
  // The first save used the key that the fixture put in the keyring directly, so the count is
  // still zero and any save to the keyring would show.
  EXPECT_EQ(keys->saves, 0);  // no new key replaced the lost one

  // An unreachable keyring is handled like a missing key: load answers empty, save refuses, and
  // the file stays.
  keys->reachable = false;
  EXPECT_TRUE(store.load().empty());
  EXPECT_EQ(read_file(file), saved);
  EXPECT_TRUE(store.save({{"k", "new"}}));

  keys->reachable = true;
  // Here a key is found but does not fit, which the store cannot tell from a damaged file. The tag
  // check fails and the file is removed, unlike in the two cases above.
  keys->key = std::string(32, '\x22');
  EXPECT_TRUE(store.load().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NE(home.log_text().find("Failed to decrypt credentials"), std::string::npos);
}

TEST_F(CredentialStoreTest, LegacyS3AccountsAreRemovedAndCounted) {
  struct Case {
    std::string name;
    CredentialsMap stored;
    std::vector<std::string> record_ids;
    std::uint64_t answer;
    CredentialsMap left;
  };
  // The answer counts distinct connection ids, not keys. Stored keys for a and c joined with the
  // page's ids a and b make 3, though a has two keys and b has none. The last case holds near
  // misses: an empty id, a longer suffix, another letter case, and no id part between prefix and
  // suffix.
  const std::vector<Case> cases = {
      {"nothing anywhere", {}, {}, 0, {}},
      {"two named, one stored", {{"calderix-a-access", "1"}, {"calderix-a-secret", "2"}}, {"a", "b"}, 2, {}},
      {"same id twice, none stored", {}, {"a", "a"}, 1, {}},
      {"store and page ids joined",
       {{"calderix-a-access", "1"}, {"calderix-a-secret", "2"}, {"calderix-c-secret", "3"}},
       {"a", "b"},
       3,
       {}},
      {"keys that do not match stay",
       {{"calderix--access", "1"}, {"calderix-a-accessx", "2"}, {"Calderix-a-access", "3"}, {"calderix-access", "4"}},
       {},
       0,
       {{"calderix--access", "1"}, {"calderix-a-accessx", "2"}, {"Calderix-a-access", "3"}, {"calderix-access", "4"}}},
  };
  for (const auto& c : cases) {
    // The store file and the log both outlive a pass, so they are removed to keep one case from
    // answering for the next.
    std::filesystem::remove(file);
    std::filesystem::remove(home.log_file());
    auto store = make();
    // An empty map is not saved, so these cases start without a file and the last check can see
    // whether the removal made one.
    if (!c.stored.empty()) {
      ASSERT_FALSE(store.save(c.stored));
    }
    const std::string before = read_file(file);
    EXPECT_EQ(remove_legacy_s3_accounts(store, c.record_ids), c.answer) << c.name;
    EXPECT_EQ(store.load(), c.left) << c.name;
    const bool logged = home.log_text().find("Removed " + std::to_string(c.answer) +
                                             " saved S3 connection(s) that used an access key. S3 now works through "
                                             "AWS profiles only.") != std::string::npos;
    EXPECT_EQ(logged, c.answer > 0) << c.name;
    // Each save takes a new nonce, so even rewriting the same map would change the bytes. Equal
    // bytes therefore prove that nothing was saved.
    if (c.left == c.stored) {
      EXPECT_EQ(read_file(file), before) << c.name << ": not rewritten";
    }
    // When keys were stored and all of them removed, the file stays and holds an empty map.
    EXPECT_EQ(std::filesystem::exists(file), !c.stored.empty()) << c.name << ": no store, no file";
  }
}

TEST_F(CredentialStoreTest, AStoreThatCannotBeWrittenAnswersItsSentence) {
  ASSERT_FALSE(make().save({{"calderix-a-access", "1"}}));
  const std::string before = read_file(file);
  // The single answer goes to the load, which finds the stored connection a. Removing it needs a
  // save, and that asks for the key a second time and is refused.
  CredentialStore store(file, std::make_shared<FadingKeys>(1));  // reads, then cannot save
  try {
    remove_legacy_s3_accounts(store, {"b"});
    ADD_FAILURE() << "no refusal";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The keyring is not available, so the credentials were not saved: the keyring went away");
  }
  // The refused save must leave the old file whole, and the log must not report a removal that did
  // not reach the disk.
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(home.log_text().find("Removed"), std::string::npos);
}

}  // namespace

}  // namespace credential_store_test
