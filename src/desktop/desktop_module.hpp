// The desktop folder's one entry: registers its states and commands at start (src/app/modules.cpp).
#pragma once

namespace calderix::dispatch {
class Module;
}

namespace calderix::desktop {

void register_module(dispatch::Module& module);

}  // namespace calderix::desktop
