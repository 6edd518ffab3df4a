// A keyring held in memory for the credential store's tests: it holds a key or none, or acts
// as a keyring that cannot be reached.
#pragma once

#include <optional>
#include <string>

#include "aws/credentials/key_store.hpp"

namespace calderix::testing {

class MemoryKeyStore final : public aws::KeyStore {
 public:
  std::optional<std::string> key;
  bool reachable = true;
  int saves = 0;

  aws::StoreKey load() override {
    if (!reachable) return {aws::StoreKey::Status::Unavailable, {}, "no Secret Service"};
    if (!key) return {aws::StoreKey::Status::Missing, {}, {}};
    return {aws::StoreKey::Status::Found, *key, {}};
  }
  std::optional<std::string> save(std::string_view k) override {
    if (!reachable) return std::string("no Secret Service");
    ++saves;
    key = std::string(k);
    return std::nullopt;
  }
};

}  // namespace calderix::testing
