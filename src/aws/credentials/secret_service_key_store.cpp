// The credential store's key in the Secret Service: one password item, the key as hex text,
// found by the attribute "store" = "credentials.enc".
#include <libsecret/secret.h>

#include "aws/credentials/key_store.hpp"
#include "core/text/hex.hpp"

namespace calderix::aws {

namespace {

// Lookup and store must use the same schema name and attribute, since the item is found by them.
// Changing either leaves an existing key unfound.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "dev.calderix.CredentialStoreKey",
      SECRET_SCHEMA_NONE,
      {{"store", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kStoreName = "credentials.enc";

// Accepts lowercase digits only, which is what hex_lower() writes in save(). "4f" becomes 4 * 16 +
// 15 = 79; an odd length or another character gives nothing.
std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  StoreKey load() override {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &error, "store", kStoreName, nullptr);
    if (error) {
      // The message is copied into the result before the error that owns it is freed.
      StoreKey out{StoreKey::Status::Unavailable, {}, error->message};
      g_error_free(error);
      return out;
    }
    // No text and no error means that no item matched, which is kept apart from a keyring that
    // could not be asked.
    if (!text) return {StoreKey::Status::Missing, {}, {}};
    auto bytes = from_hex(text);
    secret_password_free(text);
    // The key must be 32 bytes, or 64 hex digits. An item of another size or with bad digits is
    // Unavailable, not Missing, because something is stored there.
    if (!bytes || bytes->size() != 32) return {StoreKey::Status::Unavailable, {}, "the keyring's key is malformed"};
    return {StoreKey::Status::Found, std::move(*bytes), {}};
  }

  // Returns nothing on success and the reason on failure. Storing under the same attribute
  // replaces the earlier item.
  std::optional<std::string> save(std::string_view key) override {
    GError* error = nullptr;
    const std::string text = hex_lower(key);
    const bool ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Calderix credential store key",
                                               text.c_str(), nullptr, &error, "store", kStoreName, nullptr);
    if (error) {
      std::string reason = error->message;
      g_error_free(error);
      return reason;
    }
    if (!ok) return std::string("the keyring refused the key");
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<KeyStore> secret_service_key_store() { return std::make_shared<SecretServiceKeyStore>(); }

}  // namespace calderix::aws
