// The pages' "plugin:updater|..." calls on top of the Updater: argument reading and the
// answer of each. Blocking (network): run off the main thread.
#pragma once

#include <functional>
#include <string_view>

#include "core/json/json.hpp"
#include "desktop/updater/updater.hpp"

namespace calderix::desktop {

// Turns the page's "onEvent" channel argument ("__CHANNEL__:<n>") into a sink for download events.
using OpenEventChannel = std::function<Updater::EventSink(const Json& channel_arg)>;

// command: "check", "download", "install" or "download_and_install" (without the
// "plugin:updater|" prefix). The answer to resolve with; throws UpdateError with the text to
// reject with (an unknown command or a missing argument too).
Json run_updater_plugin(Updater& updater, std::string_view command, const Json& args,
                        const OpenEventChannel& open_channel);

}  // namespace calderix::desktop
