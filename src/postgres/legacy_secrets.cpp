// Password items in the Secret Service as generic passwords: found by the attributes "service"
// and "account", whatever schema name the writer gave them.
#include "postgres/legacy_secrets.hpp"

#include <libsecret/secret.h>

#include "core/app_identity.hpp"

namespace calderix::postgres {

namespace {

const SecretSchema* generic_password_schema() {
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

class SecretServiceLegacySecrets final : public LegacySecrets {
 public:
  bool erase(const std::string& service, const std::string& account) override {
    // An attribute is a C string: an id with a NUL byte names no item that could be asked for.
    if (service.find('\0') != std::string::npos || account.find('\0') != std::string::npos) return false;
    GError* error = nullptr;
    secret_password_clear_sync(generic_password_schema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    return true;  // deleted, or there was none
  }
};

}  // namespace

std::string legacy_postgres_secret_service() {
  std::string id(kAppId);
  auto dot = id.rfind('.');
  return (dot == std::string::npos ? std::string() : id.substr(0, dot + 1)) + "postgres";
}

std::shared_ptr<LegacySecrets> secret_service_legacy_secrets() {
  return std::make_shared<SecretServiceLegacySecrets>();
}

}  // namespace calderix::postgres
