// The aws folder's one entry: registers its states and commands at start (src/app/modules.cpp).
#pragma once

namespace calderix::dispatch {
class Module;
}

namespace calderix::aws {

void register_module(dispatch::Module& module);

}  // namespace calderix::aws
