// KMS key and alias ARNs, as a secrets file names its encryption key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// arn:<partition aws…>:kms:<region>:<12-digit account>:key/<id> or alias/<name>.
struct KmsArn {
  std::string partition;
  std::string region;
  std::string account;
  std::string resource;  // "key/…" or "alias/…"
  bool alias = false;
};
std::optional<KmsArn> parse_kms_key_arn(std::string_view text);

}  // namespace calderix::aws
