// What a SOPS-encrypted JSON file says about itself, read without decrypting anything: its KMS
// keys, the selectors of what was encrypted, the SOPS version and time stamp, and the names
// under each wrapper key. Files with other recipient kinds or several key groups are refused.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::secrets {

struct SopsKmsEntry {
  std::string arn;
  std::optional<std::string> role;
  std::optional<std::map<std::string, std::string>> context;
  std::optional<std::string> aws_profile;
  std::optional<std::string> account;
};

struct SopsSelectors {
  std::optional<std::string> unencrypted_suffix;
  std::optional<std::string> encrypted_suffix;
  std::optional<std::string> unencrypted_regex;
  std::optional<std::string> encrypted_regex;
  std::optional<bool> mac_only_encrypted;
};

struct SopsSummary {
  std::vector<SopsKmsEntry> kms;
  SopsSelectors selectors;
  std::optional<std::string> sops_version;
  std::optional<std::string> last_modified;
  std::vector<std::string> wrapper_keys;
  std::map<std::string, std::vector<std::string>> secret_names;
};

// Throws UserError with the refusal sentence.
SopsSummary parse_sops_metadata(std::string_view text);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::SopsKmsEntry, "SopsKmsEntry", false, required("arn", &A::arn),
                optional("role", &A::role), optional("context", &A::context), optional("awsProfile", &A::aws_profile),
                optional("account", &A::account));
CALDERIX_RECORD(calderix::secrets::SopsSelectors, "SopsSelectors", false,
                optional("unencryptedSuffix", &A::unencrypted_suffix), optional("encryptedSuffix", &A::encrypted_suffix),
                optional("unencryptedRegex", &A::unencrypted_regex), optional("encryptedRegex", &A::encrypted_regex),
                optional("macOnlyEncrypted", &A::mac_only_encrypted));
CALDERIX_RECORD(calderix::secrets::SopsSummary, "SopsSummary", false, required("kms", &A::kms),
                required("selectors", &A::selectors), optional("sopsVersion", &A::sops_version),
                optional("lastModified", &A::last_modified), required("wrapperKeys", &A::wrapper_keys),
                required("secretNames", &A::secret_names));
