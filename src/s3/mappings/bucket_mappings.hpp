// get_s3_bucket_mappings: every route a bucket's object events take, read with the profile
// and without changing anything: notifications to topics (through their subscriptions),
// queues (on to their Lambda consumers) and functions, and the default bus's EventBridge
// rules whose pattern catches the bucket. Reads past the bucket's own configuration that fail
// become warnings.
#pragma once

#include <string>

#include "s3/mappings/mapping_records.hpp"
#include "s3/mappings/profile_accounts.hpp"

namespace calderix::s3::mappings {

Task<BucketMappings> get_s3_bucket_mappings(ProfileAccountCache& accounts, std::string profile, std::string bucket,
                                            bool refresh);

}  // namespace calderix::s3::mappings
