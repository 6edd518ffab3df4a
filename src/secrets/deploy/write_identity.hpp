// What every secret a direct deploy writes carries, derived from the deploy's inputs alone: the
// idempotency token sent as ClientRequestToken and the tags naming where the value came from.
// The same inputs always give the same token and the same tags, so a repeated write is a no-op
// for Secrets Manager and a deployed value can be traced back to its file version.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "secrets/deploy/deploy_records.hpp"

namespace calderix::secrets::deploy {

using TagList = std::vector<std::pair<std::string, std::string>>;

// The object's version id when there is one, else its ETag without surrounding quotes.
std::string deploy_source_version(const std::optional<std::string>& version_id, std::string_view etag);
// A UUID of version 8 (RFC 4122 variant) from a SHA-256 over the inputs.
std::string client_request_token(std::string_view source_version, std::string_view secret_name,
                                 std::string_view desired_sha256, const std::optional<std::string>& base_version_id);
// The document's tags in key order, then the source, source version and value digest.
TagList deployed_secret_tags(const DesiredSecret& desired, std::string_view s3_uri, std::string_view source_version);
// The text itself up to 256 bytes, else "sha256:" and the first 32 hex digits of its digest.
std::string limit_tag_value(std::string_view text);

}  // namespace calderix::secrets::deploy
