// The arguments record of the commands that read no argument.
#pragma once

#include "core/codec/describe.hpp"

namespace calderix::dispatch {

struct NoArgs {};

}  // namespace calderix::dispatch

CALDERIX_RECORD(calderix::dispatch::NoArgs, "NoArgs", false);
