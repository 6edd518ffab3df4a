/*
 * Keeps a map of texts in one encrypted file whose key is held in a KeyStore. A load reads the
 * file, asks for the key, decrypts, then checks the UTF-8 and parses the JSON; a save serializes,
 * gets or creates the key, encrypts and replaces the file. The public methods take mu_ and hand
 * over to the _locked ones, which expect it held; the mutex is not recursive, so code already
 * under the lock must call the _locked forms. Content that cannot be used ends in a log warning
 * and an empty map, while a failed save comes back as a sentence.
 */
#include "aws/credentials/credential_store.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/data_folders.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {

// encrypt and decrypt both compute their offsets from these sizes, so changing the nonce or tag
// size makes existing files unreadable. A 100-byte text gives a file of 12 + 100 + 16 = 128 bytes.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr std::string_view kCategory = "credentials";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Takes the oldest entry off the thread's OpenSSL error queue; the fallback serves when the queue
// is empty.
std::string openssl_error(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  if (!code) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error(openssl_error("the random source failed"));
  }
  return out;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// nonce + ciphertext + tag; throws std::runtime_error.
std::string encrypt(std::string_view key, std::string_view plain) {
  // The key is reused from save to save, and GCM loses its protection when a nonce repeats under
  // one key, so every call draws a new one.
  const std::string nonce = random_bytes(kNonceBytes);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string out = nonce;
  out.resize(kNonceBytes + plain.size() + kTagBytes);
  auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + kNonceBytes;
  int len = 0, tail = 0;
  // The first init picks the cipher, so that the nonce length can be set before the second
  // supplies key and nonce. The key must hold 32 bytes, since AES-256 reads that many through the
  // bare pointer. The tag can be fetched only after the final step.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, cipher + plain.size()) != 1) {
    throw std::runtime_error(openssl_error("the cipher failed"));
  }
  return out;
}

// The plaintext, or none when the data does not authenticate under the key.
std::optional<std::string> decrypt(std::string_view key, std::string_view file, std::string& error) {
  // Exactly 28 bytes means an empty ciphertext; with fewer, the size subtraction below would wrap
  // around.
  if (file.size() < kNonceBytes + kTagBytes) {
    error = "the data is shorter than its authentication tag";
    return std::nullopt;
  }
  const std::string_view nonce = file.substr(0, kNonceBytes);
  const std::string_view cipher = file.substr(kNonceBytes, file.size() - kNonceBytes - kTagBytes);
  std::string tag(file.substr(file.size() - kTagBytes));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  std::string plain(cipher.size(), '\0');
  int len = 0, tail = 0;
  // The tag has to be set before EVP_DecryptFinal_ex, which compares it. Until that succeeds the
  // bytes in plain are unverified, so they are returned only when the whole chain passes.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, bytes(cipher),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) != 1) {
    // Empties the error queue, so that a later openssl_error does not report this failure as its
    // own.
    ERR_clear_error();
    error = "the data does not authenticate under the key";
    return std::nullopt;
  }
  return plain;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

CredentialStore::CredentialStore(std::optional<std::filesystem::path> file, std::shared_ptr<KeyStore> keys)
    : file_(std::move(file)), keys_(std::move(keys)) {}

// Settles the path on first use and keeps it, so the migration is tried only while file_ is unset.
// The caller holds mu_; the reference stays good because a set file_ is not assigned again.
const std::filesystem::path& CredentialStore::path_locked() {
  if (!file_) file_ = migrate_legacy_file("credentials.enc", legacy_project_dir());
  return *file_;
}

CredentialsMap CredentialStore::load() {
  std::lock_guard lock(mu_);
  return load_locked();
}

std::optional<std::string> CredentialStore::save(const CredentialsMap& map) {
  std::lock_guard lock(mu_);
  return save_locked(map);
}

CredentialsMap CredentialStore::load_locked() {
  const auto& path = path_locked();
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  // A file that does not exist also sets ec, so a first run gives an empty map without a warning.
  if (ec) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  if (in) buf << in.rdbuf();
  // An empty file sets the fail bit on buf, not on in, so it passes here and is removed by the
  // length check below.
  if (!in || in.bad()) {
    app_log_warn(kCategory, fmt::format("Failed to read credentials file, starting fresh: {}", std::strerror(errno)));
    return {};
  }
  const std::string data = buf.str();
  if (data.size() < kNonceBytes) {
    app_log_warn(kCategory, "Invalid credentials file (too short), removing and starting fresh");
    remove_quietly(path);
    return {};
  }
  StoreKey key = keys_->load();
  // Both other states leave the file on disk, since neither shows that its content is bad.
  if (key.status != StoreKey::Status::Found) {
    app_log_warn(kCategory, key.status == StoreKey::Status::Missing
                                ? std::string("The credentials key is not in the keyring; keeping the file unread")
                                : fmt::format("The keyring is not available, keeping the credentials file unread: {}",
                                              key.reason));
    return {};
  }
  std::string error;
  auto plain = decrypt(key.bytes, data, error);
  if (!plain) {
    app_log_warn(kCategory, fmt::format("Failed to decrypt credentials (the keyring's key does not match), removing "
                                        "corrupted file and starting fresh: {}",
                                        error));
    remove_quietly(path);
    return {};
  }
  if (!is_valid_utf8(*plain)) {
    app_log_warn(kCategory, "Invalid UTF-8 in credentials file, removing and starting fresh");
    remove_quietly(path);
    return {};
  }
  try {
    // Throws for text that is not JSON or does not fit a map of strings; both end in removal.
    return codec::read_text<CredentialsMap>(*plain);
  } catch (const std::exception& e) {
    app_log_warn(kCategory, fmt::format("Invalid JSON in credentials file, removing and starting fresh: {}", e.what()));
    remove_quietly(path);
    return {};
  }
}

std::optional<std::string> CredentialStore::save_locked(const CredentialsMap& map) {
  const auto& path = path_locked();
  const std::string text = codec::to_compact(codec::write(map));
  StoreKey key = keys_->load();
  if (key.status == StoreKey::Status::Unavailable) {
    return fmt::format("The keyring is not available, so the credentials were not saved: {}", key.reason);
  }
  if (key.status == StoreKey::Status::Missing) {
    std::error_code ec;
    // A new key could not open the existing file, so one is created only when there is surely no
    // file. An error while looking counts as a file being there.
    if (std::filesystem::exists(path, ec) || ec) {
      return std::string("The credentials key is missing from the keyring, so the saved credentials were kept as "
                         "they are.");
    }
    try {
      key.bytes = random_bytes(kKeyBytes);
    } catch (const std::exception& e) {
      return fmt::format("Encryption failed: {}", e.what());
    }
    // The key is stored before the file is written. If the write then fails, the next save finds
    // the key and goes on; the other order could leave a file that no stored key opens.
    if (auto refused = keys_->save(key.bytes)) {
      return fmt::format("The keyring did not keep the credentials key, so the credentials were not saved: {}",
                         *refused);
    }
  }
  std::string content;
  try {
    content = encrypt(key.bytes, text);
  } catch (const std::exception& e) {
    return fmt::format("Encryption failed: {}", e.what());
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  try {
    replace_file_atomically(path, content, {.default_mode = 0600, .force = true});
  } catch (const std::exception& e) {
    return fmt::format("Failed to write credentials file: {}", e.what());
  }
  return std::nullopt;
}

std::vector<std::string> CredentialStore::remove_legacy_s3_keys() {
  static constexpr std::string_view kPrefix = "calderix-";
  std::lock_guard lock(mu_);
  CredentialsMap map = load_locked();
  std::vector<std::string> ids;
  for (auto it = map.begin(); it != map.end();) {
    std::string_view key = it->first;
    std::string_view id;
    // The prefix has 9 characters and each suffix 7, so more than 16 leaves at least one for the
    // id. "calderix-ab-access" has 18, and 18 - 9 - 7 = 2 gives "ab".
    if (key.size() > 16 && key.starts_with(kPrefix)) {
      for (std::string_view suffix : {std::string_view("-access"), std::string_view("-secret")}) {
        if (key.ends_with(suffix)) id = key.substr(kPrefix.size(), key.size() - kPrefix.size() - suffix.size());
      }
    }
    if (id.empty()) {
      ++it;
      continue;
    }
    // id is a view into the entry's key, so it is copied into ids before the erase frees that key.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
    it = map.erase(it);
  }
  // With nothing removed there is no save, so a store that loaded empty because its key was not to
  // be had is not written over.
  if (ids.empty()) return ids;
  if (auto failed = save_locked(map)) throw UserError(*failed);
  return ids;
}

}  // namespace calderix::aws
