/*
 * Splits a KMS ARN into its fields and checks them one by one, returning nothing at the first that
 * does not fit. It checks the form only and asks AWS nothing about the key.
 */
#include "aws/kms_arn.hpp"

#include <array>

#include "aws/names.hpp"

namespace calderix::aws {

std::optional<KmsArn> parse_kms_key_arn(std::string_view text) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::string_view rest = text;
  // Cuts at the first five colons only; what follows is the resource, whole. Fewer than five
  // colons is a refusal, and a sixth ends up in the name, where the character check refuses it.
  while (count < 5) {
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    fields[count++] = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  if (count != 5) return std::nullopt;
  fields[5] = rest;
  if (fields[0] != "arn") return std::nullopt;
  if (fields[1].size() < 3 || fields[1].substr(0, 3) != "aws") return std::nullopt;
  if (fields[2] != "kms") return std::nullopt;
  if (!is_valid_region_name(fields[3])) return std::nullopt;
  if (fields[4].size() != 12) return std::nullopt;
  for (char c : fields[4]) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::string_view resource = fields[5];
  bool alias = false;
  std::string_view name;
  if (resource.substr(0, 4) == "key/") {
    name = resource.substr(4);
  } else if (resource.substr(0, 6) == "alias/") {
    alias = true;
    name = resource.substr(6);
  } else {
    return std::nullopt;
  }
  if (name.empty() || name.size() > 256) return std::nullopt;
  for (char c : name) {
    // The slash is allowed so that names such as alias/aws/s3 pass.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == '_';
    if (!ok) return std::nullopt;
  }
  return KmsArn{std::string(fields[1]), std::string(fields[3]), std::string(fields[4]), std::string(resource), alias};
}

}  // namespace calderix::aws
