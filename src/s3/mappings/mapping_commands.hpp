// The event mapping commands of the S3 workspace: the routes of a bucket's events and the
// description of one resource on a route.
#pragma once

namespace calderix::dispatch {
class Module;
}

namespace calderix::s3 {

void register_mapping_commands(dispatch::Module& module);

}  // namespace calderix::s3
