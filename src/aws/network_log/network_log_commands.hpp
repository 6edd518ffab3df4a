// The commands through which the pages read, size and empty the network log.
#pragma once

namespace calderix::dispatch {
class Module;
}

namespace calderix::aws {

// network_log, network_log_entry, network_log_set_limit, network_log_clear. They use the
// NetworkLog state the back end registers with the recording client.
void register_network_log_commands(dispatch::Module& module);

}  // namespace calderix::aws
