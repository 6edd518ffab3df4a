// The keyring items that earlier versions of the console kept for database passwords. They are
// only ever deleted now, when the store finds the tables that named them. Behind an interface
// so tests keep the items in memory.
#pragma once

#include <memory>
#include <string>

namespace calderix::postgres {

class LegacySecrets {
 public:
  virtual ~LegacySecrets() = default;
  // Deletes the password item of `service` and `account`. True when it is gone (also when there
  // was none); false when the keyring could not be asked or refused.
  virtual bool erase(const std::string& service, const std::string& account) = 0;
};

// The service those items were filed under: the bundle identifier with its last component
// replaced by "postgres".
std::string legacy_postgres_secret_service();

// The desktop keyring (the Secret Service) through libsecret.
std::shared_ptr<LegacySecrets> secret_service_legacy_secrets();

}  // namespace calderix::postgres
