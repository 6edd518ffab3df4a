// The updater behind the page bridge: registers the pages' "plugin:updater|..." calls and the
// release of updater handles through "plugin:resources|close". The same in every host.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include "shell/bridge.hpp"
#include "desktop/updater/updater.hpp"

namespace calderix::desktop {

// Each call runs on `pool` (it blocks on the network) and answers the page from there; a
// download's progress goes to the page's "onEvent" channel, which is closed once the call ends.
// The pool must be joined before the updater goes away.
void add_updater_plugins(PageBridge& bridge, Updater& updater, boost::asio::thread_pool& pool);

}  // namespace calderix::desktop
