// The transfer and export commands of the S3 workspace: streamed copies between profiles,
// uploads of dropped paths, archives, folder sync and the text files of the pages.
#pragma once

namespace calderix::dispatch {
class Module;
}

namespace calderix::s3 {

void register_transfer_commands(dispatch::Module& module);

}  // namespace calderix::s3
