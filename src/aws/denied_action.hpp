// A request AWS refused for lack of permission, as the transport's recording hooks see it, and
// the one place such refusals are handed on (the permissions cache listens there).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace calderix::aws {

// What the request carried for its command: the profile and region text the command was given.
// Refusals are charged to these, not to whatever the pages happen to show.
struct RequestContext {
  std::string profile;
  std::string region;
};

struct DeniedRequest {
  std::string service;                   // signing service of the request's credential scope
  std::optional<std::string> operation;  // "StopInstances"; none when it cannot be told
  RequestContext context;
};

// Called once per refused attempt, from the thread that ran the transfer; must not block.
using DeniedSink = std::function<void(const DeniedRequest&)>;

}  // namespace calderix::aws
