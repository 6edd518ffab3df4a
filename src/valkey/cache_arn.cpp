/*
 * Splits an ARN at its first six colons and checks the seven parts against fixed values, lengths
 * and character sets, giving none at the first mismatch.
 */
#include "valkey/cache_arn.hpp"

#include <vector>

#include "aws/names.hpp"

namespace calderix::valkey {

std::optional<CacheArn> parse_elasticache_arn(std::string_view text) {
  std::vector<std::string_view> parts;
  // "arn:aws:elasticache:us-east-1:123456789012:replicationgroup:my-cache" gives six parts here
  // and "my-cache" as the seventh. With fewer colons the count stays below seven and the text is
  // refused.
  while (parts.size() < 6) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) break;
    parts.push_back(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  parts.push_back(text);
  if (parts.size() != 7) return std::nullopt;
  CacheArn arn;
  if (parts[5] == "serverlesscache") {
    arn.kind = "serverless";
  } else if (parts[5] == "replicationgroup") {
    arn.kind = "replicationGroup";
  } else {
    return std::nullopt;
  }
  if (parts[0] != "arn") return std::nullopt;
  if (parts[1] != "aws" && parts[1] != "aws-cn" && parts[1] != "aws-us-gov") return std::nullopt;
  if (parts[2] != "elasticache" || !aws::is_valid_region_name(parts[3])) return std::nullopt;
  if (parts[4].size() != 12) return std::nullopt;
  for (char c : parts[4]) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Later colons stay inside this part, so "my-cache:extra" fails the character check below.
  const auto name = parts[6];
  if (name.empty() || name.size() > 255) return std::nullopt;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return std::nullopt;
  }
  arn.name = std::string(name);
  return arn;
}

}  // namespace calderix::valkey
