// Where the key of the encrypted credential store lives: the desktop's keyring (the Secret
// Service), never in the program or derived from the machine. Behind an interface so tests
// keep it in memory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

struct StoreKey {
  enum class Status {
    Found,        // bytes holds the 32-byte key
    Missing,      // the keyring answered and holds no key
    Unavailable,  // the keyring could not be asked (no Secret Service, locked, refused)
  } status = Status::Missing;
  std::string bytes;
  std::string reason;  // why it was unavailable
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual StoreKey load() = 0;
  // Keeps the key; none on success, else why it could not.
  virtual std::optional<std::string> save(std::string_view key) = 0;
};

// The Secret Service through libsecret.
std::shared_ptr<KeyStore> secret_service_key_store();

}  // namespace calderix::aws
