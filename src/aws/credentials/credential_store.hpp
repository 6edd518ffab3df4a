// The program's own secrets in one encrypted file, credentials.enc in the data folder: a JSON
// object of texts, encrypted with AES-256-GCM under a random 256-bit key kept in the keyring.
// Layout: a 12-byte nonce (new on every save), then the ciphertext with its 16-byte tag last.
//
// Loading never fails: a file that is too short, cannot be decrypted with the keyring's key or
// does not hold an object of texts is removed with a warning and the store starts empty. A key
// missing from the keyring is not a wrong key: the file is kept (it may become readable once
// the keyring is back) and a save answers an error instead of replacing it. The file is
// replaced atomically with mode 0600. One lock is held across each load, change and save.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "aws/credentials/key_store.hpp"

namespace calderix::aws {

using CredentialsMap = std::map<std::string, std::string>;

class CredentialStore {
 public:
  // file: none means credentials.enc in the data folder (moved in from the former product's
  // folder when only that one has it), found at first use.
  CredentialStore(std::optional<std::filesystem::path> file, std::shared_ptr<KeyStore> keys);

  CredentialsMap load();
  // None on success, else the sentence for the user.
  std::optional<std::string> save(const CredentialsMap& map);

  // Removes every entry "calderix-{id}-access" / "calderix-{id}-secret" (a saved S3 connection
  // of earlier versions) and answers the distinct ids, in key order; throws UserError when the
  // store could not be written.
  std::vector<std::string> remove_legacy_s3_keys();

 private:
  const std::filesystem::path& path_locked();
  CredentialsMap load_locked();
  std::optional<std::string> save_locked(const CredentialsMap& map);

  std::mutex mu_;
  std::optional<std::filesystem::path> file_;
  std::shared_ptr<KeyStore> keys_;
};

}  // namespace calderix::aws
