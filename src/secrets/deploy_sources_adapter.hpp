// The managed-files side of the secrets feature as the deploy code reaches it: the workspace,
// the encrypted object in S3, sops, the repository copy, the file lock and the tool settings,
// behind the deploy code's DeploySources.
#pragma once

#include <memory>

#include "secrets/deploy/deploy_sources.hpp"
#include "secrets/sops_runs.hpp"

namespace calderix::secrets {

std::shared_ptr<deploy::DeploySources> make_deploy_sources(SopsTimings timings = {});

}  // namespace calderix::secrets
