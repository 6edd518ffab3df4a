/*
 * Binds the two event mapping commands to their argument records and to a shared
 * ProfileAccountCache. Each handler passes its arguments and that cache on and returns the
 * resulting task. Registration creates the cache before adding the handlers that fetch it.
 */
#include "s3/mappings/mapping_commands.hpp"

#include "dispatch/module.hpp"
#include "s3/mappings/bucket_mappings.hpp"
#include "s3/mappings/mapping_target.hpp"

namespace calderix::s3 {
namespace {

struct BucketMappingsArgs {
  std::string profile;
  std::string bucket;
  std::optional<bool> refresh;
};

struct MappingTargetArgs {
  std::string profile;
  std::string arn;
};

}  // namespace
}  // namespace calderix::s3

// Stands at global scope, so the namespaces close before it and reopen after; the qualified name
// still reaches a struct in the unnamed namespace.
CALDERIX_RECORD(calderix::s3::BucketMappingsArgs, "BucketMappingsArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), optional("refresh", &A::refresh));
CALDERIX_RECORD(calderix::s3::MappingTargetArgs, "MappingTargetArgs", false, required("profile", &A::profile),
                required("arn", &A::arn));

namespace calderix::s3 {
namespace {

using dispatch::CommandContext;
using mappings::ProfileAccountCache;

Task<mappings::BucketMappings> bucket_mappings(const BucketMappingsArgs& a, CommandContext& ctx) {
  // The strings are copied into by-value parameters, while the cache goes by reference and must
  // outlive the task.
  return mappings::get_s3_bucket_mappings(ctx.state<ProfileAccountCache>(), a.profile, a.bucket,
                                          a.refresh.value_or(false));
}

Task<mappings::MappingTarget> mapping_target(const MappingTargetArgs& a, CommandContext& ctx) {
  return mappings::describe_mapping_target(ctx.state<ProfileAccountCache>(), a.profile, a.arn);
}

}  // namespace

void register_mapping_commands(dispatch::Module& module) {
  module.emplace_state<ProfileAccountCache>();
  module.add("get_s3_bucket_mappings", &bucket_mappings);
  module.add("describe_mapping_target", &mapping_target);
}

}  // namespace calderix::s3
