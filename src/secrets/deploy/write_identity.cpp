/*
 * Derives the token and tags of a deployed secret by pure computation over the arguments. The
 * source version picked by the first function is meant to feed both the token hash and the
 * source-version tag, so the two name the same file version. Any change to the order, framing or
 * marker of the hashed pieces changes every token.
 */
#include "secrets/deploy/write_identity.hpp"

#include "core/text/hash.hpp"

namespace calderix::secrets::deploy {

namespace {
constexpr std::string_view kTokenMarker = "tolvane-secrets-v1";
constexpr std::size_t kMaxTagValueBytes = 256;
}  // namespace

std::string deploy_source_version(const std::optional<std::string>& version_id, std::string_view etag) {
  // A version id wins whenever it is present; an ETag made of quotes alone gives an empty string.
  if (version_id) return *version_id;
  const auto first = etag.find_first_not_of('"');
  if (first == std::string_view::npos) return "";
  const auto last = etag.find_last_not_of('"');
  return std::string(etag.substr(first, last - first + 1));
}

std::string client_request_token(std::string_view source_version, std::string_view secret_name,
                                 std::string_view desired_sha256, const std::optional<std::string>& base_version_id) {
  std::string input;
  // The NUL after each piece keeps the boundaries in the hash: without it "ab" + "c" and "a" +
  // "bc" would give the same token.
  const auto piece = [&input](std::string_view p) {
    input.append(p);
    input.push_back('\0');
  };
  piece(kTokenMarker);
  piece(source_version);
  piece(secret_name);
  piece(desired_sha256);
  piece(base_version_id ? std::string_view(*base_version_id) : std::string_view("-"));
  std::string digest = sha256_raw(input).substr(0, 16);
  // Byte 6 gets the version nibble and byte 8 the variant bits: 0x3C becomes 0x8C, 0xFF becomes
  // 0xBF.
  digest[6] = static_cast<char>((static_cast<unsigned char>(digest[6]) & 0x0F) | 0x80);
  digest[8] = static_cast<char>((static_cast<unsigned char>(digest[8]) & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto byte = static_cast<unsigned char>(digest[i]);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

std::string limit_tag_value(std::string_view text) {
  if (text.size() <= kMaxTagValueBytes) return std::string(text);
  return "sha256:" + sha256_hex(text).substr(0, 32);
}

TagList deployed_secret_tags(const DesiredSecret& desired, std::string_view s3_uri, std::string_view source_version) {
  TagList tags(desired.tags.begin(), desired.tags.end());
  tags.emplace_back("tolvane:source", limit_tag_value(s3_uri));
  tags.emplace_back("tolvane:source-version", limit_tag_value(source_version));
  tags.emplace_back("tolvane:sha256", desired.sha256);
  return tags;
}

}  // namespace calderix::secrets::deploy
