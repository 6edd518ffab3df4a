// Judging one secret of a document against what Secrets Manager holds, and the small rules the
// direct plan and apply share: how a secret moved since a plan, the name prefix the orphan
// search lists by, and how one member of a deployed value is shown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_document.hpp"
#include "secrets/deploy/deploy_records.hpp"

namespace calderix::secrets::deploy {

SecretDiff compare_secret_to_deployed(const DesiredSecret& desired, const std::optional<DeployedSecret>& deployed);

// How a secret stands against its plan at apply time.
struct UnchangedSincePlan {};
struct AlreadyHoldsDesired {};
using SecretChange = std::variant<UnchangedSincePlan, AlreadyHoldsDesired, std::string>;  // string: the reason
SecretChange secret_change_since_plan(const std::optional<std::string>& planned_version,
                                      const std::optional<std::string>& current_version,
                                      const std::optional<std::string>& current_sha256,
                                      const std::string& desired_sha256);

// The folder prefix ("app/prod/") all names share, or none.
std::optional<std::string> common_path_prefix(const std::vector<std::string>& names);

// True when the document's secrets are not exactly the planned names with the planned digests.
bool secrets_differ_from_fingerprint(const std::vector<DesiredSecret>& secrets,
                                     const std::map<std::string, SecretFingerprint>& planned);

// A string's own text; any other value's compact JSON text; none for none.
std::optional<std::string> json_value_display_text(const json::JsonNode* value);

}  // namespace calderix::secrets::deploy
