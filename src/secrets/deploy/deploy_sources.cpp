/*
 * Keeps one process-wide DeploySources behind a mutex. Callers get their own shared_ptr copy, so
 * an object replaced by a later install lives until its last user releases it.
 */
#include "secrets/deploy/deploy_sources.hpp"

#include <mutex>

#include "core/errors.hpp"

namespace calderix::secrets::deploy {

namespace {
std::mutex g_sources_mu;
std::shared_ptr<DeploySources> g_sources;
}  // namespace

void install_deploy_sources(std::shared_ptr<DeploySources> sources) {
  std::lock_guard lock(g_sources_mu);
  g_sources = std::move(sources);
}

std::shared_ptr<DeploySources> deploy_sources() {
  std::lock_guard lock(g_sources_mu);
  if (!g_sources) throw UserError("Managed secrets files are not available.");
  return g_sources;
}

}  // namespace calderix::secrets::deploy
