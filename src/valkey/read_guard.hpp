// The allow-list every command but the typed writes passes before anything is written to a
// cache: read commands only, named in full, with the sub-commands that only read. A refused
// command never reaches the cache, whatever the ElastiCache user would be allowed to do.
#pragma once

#include <string>
#include <vector>

namespace calderix::valkey {

// True when the command (name first) may be sent.
bool is_read_command(const std::vector<std::string>& arguments);

}  // namespace calderix::valkey
