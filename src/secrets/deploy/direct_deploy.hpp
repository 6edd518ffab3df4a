// Deploying a managed file straight to Secrets Manager: the plan (what a deploy would do, read
// only), the reveal of one deployed value, and the apply, which repeats every read the plan
// rests on, answers "stale" with the reasons when anything moved, and otherwise writes each
// secret with its idempotency token and tags, verifies AWSCURRENT and records the deploy.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "aws/client.hpp"
#include "secrets/deploy/deploy_sources.hpp"

namespace calderix::secrets::deploy {

// Builds the Secrets Manager client of a direct target (overridable by tests).
using SecretsManagerConnector = std::function<Task<aws::ServiceClient>(std::string profile, std::string region)>;

Task<aws::ServiceClient> secrets_manager_client(std::string profile, std::string region);

// None when the secret does not exist; throws UserError with the AWS sentence otherwise.
// Arguments of the coroutines below are taken by value: they must not hold references to the
// caller's temporaries across a suspension.
Task<std::optional<DeployedSecret>> read_deployed_secret(const aws::ServiceClient& client, std::string profile,
                                                         std::string name);

std::optional<std::string> terraform_ownership_reason(DeploySources& sources, const ManagedFile& file,
                                                      const std::vector<ManagedFile>& files, const std::string& name,
                                                      const std::map<std::string, std::string>* deployed_tags);

Task<DirectPlan> plan_direct_deploy(DeploySources& sources, std::string id,
                                    SecretsManagerConnector connect = secrets_manager_client);
Task<std::optional<std::string>> reveal_deployed_value(DeploySources& sources, std::string id, std::string name,
                                                       std::string key,
                                                       SecretsManagerConnector connect = secrets_manager_client);
Task<DirectApplyResult> apply_direct_deploy(DeploySources& sources, std::string id, DirectPlanFingerprint fingerprint,
                                            ApplyConfirmation confirmation,
                                            SecretsManagerConnector connect = secrets_manager_client);

// The profile and region of a direct-mode file, or UserError.
DirectTarget direct_target_of(const ManagedFile& file);

}  // namespace calderix::secrets::deploy
