// The recording client: the transport's hooks that record every HTTP attempt in the network
// log (request, response head, body, connection failure) and hand every refusal by AWS to the
// denied sink, also while recording is off. Installed once on the client every configuration
// shares, so no AWS call passes by it. Recording never changes what the caller sees, and no
// failure of it reaches the caller.
#pragma once

#include <memory>

#include "aws/denied_action.hpp"
#include "aws/http/http_hooks.hpp"
#include "aws/network_log/network_log.hpp"
#include "core/clock.hpp"

namespace calderix::aws {

class RecordingHooks final : public HttpHooks {
 public:
  RecordingHooks(std::shared_ptr<NetworkLog> log, DeniedSink denied, const Clock& clock = system_clock());

  std::unique_ptr<AttemptObserver> request_built(const HttpRequest& request) override;

 private:
  std::shared_ptr<NetworkLog> log_;
  std::shared_ptr<const DeniedSink> denied_;
  const Clock* clock_;
};

}  // namespace calderix::aws
