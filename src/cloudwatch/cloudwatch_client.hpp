// The CloudWatch client every CloudWatch command builds: JSON 1.0, a new client per call on the
// profile's configuration, together with the region it resolved.
#pragma once

#include <string>

#include "aws/loaders.hpp"

namespace calderix::cloudwatch {

// CloudWatch over JSON 1.0 (X-Amz-Target "GraniteServiceVersion20100801.<operation>").
const aws::ServiceInfo& cloudwatch_service();

// Throws UserError with the configuration's sentence when the profile or region is refused.
Task<aws::ClientAndRegion> cloudwatch_client(std::string profile, std::string region,
                                             aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::cloudwatch
