// describe_mapping_target: one Lambda function, SQS queue, SNS topic or EventBridge rule on a
// mapping's route, read in the ARN's own account and region with the local profile that signs
// in to it: its properties, its links to other resources and, for a function, the environment
// variables that name resources. Side reads that fail become warnings.
#pragma once

#include <string>

#include "s3/mappings/mapping_records.hpp"
#include "s3/mappings/profile_accounts.hpp"

namespace calderix::s3::mappings {

Task<MappingTarget> describe_mapping_target(ProfileAccountCache& accounts, std::string profile, std::string arn);

}  // namespace calderix::s3::mappings
