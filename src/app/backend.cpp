#include "app/backend.hpp"

#include "activity/activity_log.hpp"
#include "app/modules.hpp"
#include "aws/http/http_client.hpp"
#include "aws/network_log/recording_hooks.hpp"
#include "aws/permissions_cache.hpp"
#include "core/files/data_folders.hpp"
#include "s3/previews/parquet_session_store.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_start.hpp"

namespace calderix {

Backend::Backend(Shell& shell, BackendOptions options) {
  if (options.install_panic_hook) dispatch::install_panic_hook(&panic_);
  runtime_ = std::make_unique<Runtime>(options.runtime);
  aws::default_http_client()->set_pool(&runtime_->blocking_pool());
  runtime_->set_fault_handler(
      [this](const std::string& where, const std::string& what) { panic_.report(what, where); });
  app_ = std::make_unique<dispatch::App>(*runtime_, shell);
  auto network_log = std::make_shared<aws::NetworkLog>();
  app_->add_state(network_log);
  install_modules(*app_, registry_);
  // Every AWS request goes through the shared client, so recording there sees them all; the
  // refusals it notices mark the permissions report of the request's own profile and region.
  aws::DeniedSink denied = [](const aws::DeniedRequest&) {};
  if (auto* permissions = app_->state<aws::PermissionsCache>()) denied = permissions->sink();
  aws::default_http_client()->set_hooks(std::make_shared<aws::RecordingHooks>(network_log, std::move(denied)));
  dispatcher_ = std::make_unique<dispatch::Dispatcher>(*app_, registry_, panic_);
  if (options.open_activity_log) {
    remove_stale_temp_files_at_start();
    activity::open_activity_log();
  }
  panic_.set_shell(&shell);
}

Backend::~Backend() {
  // Running tunnels hold Session Manager sessions on AWS: end them, bounded, while the
  // runtime still runs.
  if (auto* tunnels = app_->state<tunnels::TunnelManager>())
    tunnels::stop_all_tunnels_before_exit(runtime_->executor(), tunnels->shared_from_this());
  // Parquet previews still downloading or expanding would hold the blocking pool: abandon them.
  if (auto* previews = app_->state<s3::ParquetSessionStore>()) previews->cancel_all();
  // Tasks refer to the App and the arms: stop them before anything else goes.
  runtime_->shutdown();
  aws::default_http_client()->set_pool(nullptr);
  aws::default_http_client()->set_hooks(nullptr);
  runtime_->set_fault_handler(nullptr);
  dispatch::release_panic_hook(&panic_);
}

std::unique_ptr<Backend> make_backend(Shell& shell, BackendOptions options) {
  return std::make_unique<Backend>(shell, options);
}

}  // namespace calderix
