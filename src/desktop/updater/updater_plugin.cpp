/*
 * Maps an updater command name to the matching Updater call and turns its result into the JSON
 * answer. Arguments are read into a record of optional fields, and the required ones are then
 * checked one at a time, so a missing handle is reported under its JSON key. Errors leave as
 * exceptions for the caller to turn into a rejection.
 */
#include "desktop/updater/updater_plugin.hpp"

#include "core/codec/describe.hpp"
#include "shell/call_args.hpp"

namespace calderix::desktop {
namespace {

// plugin:updater|download and plugin:updater|download_and_install
struct DownloadArgs {
  std::optional<std::uint64_t> rid;  // the update found by check
  std::optional<Json> on_event;      // the page's progress channel
};
// plugin:updater|install
struct InstallArgs {
  std::optional<std::uint64_t> update_rid;
  std::optional<std::uint64_t> bytes_rid;
};

}  // namespace
}  // namespace calderix::desktop

CALDERIX_RECORD(calderix::desktop::DownloadArgs, "DownloadArgs", false,
                optional("rid", &A::rid), optional("onEvent", &A::on_event));

CALDERIX_RECORD(calderix::desktop::InstallArgs, "InstallArgs", false,
                optional("updateRid", &A::update_rid), optional("bytesRid", &A::bytes_rid));

namespace calderix::desktop {
namespace {

// Tests presence alone: a rid of 0 passes here and is left to the updater, which numbers from 1.
std::uint64_t handle(const std::optional<std::uint64_t>& rid, const char* key) {
  if (!rid) throw UpdateError(fmt::format("missing or invalid {}", key));
  return *rid;
}

// Progress is optional: without a channel argument or an opener the result is an empty sink, and
// the download is still started.
Updater::EventSink event_sink(const std::optional<Json>& channel, const OpenEventChannel& open_channel) {
  if (!channel || !open_channel) return {};
  return open_channel(*channel);
}

template <class Args>
Args read(std::string_view command, const Json& args) {
  return shell::read_call_arguments<Args>(fmt::format("plugin:updater|{}", command), std::optional<Json>(args));
}

}  // namespace

Json run_updater_plugin(Updater& updater, std::string_view command, const Json& args,
                        const OpenEventChannel& open_channel) {
  if (command == "check") return updater.check();
  if (command == "download_and_install" || command == "download") {
    const auto a = read<DownloadArgs>(command, args);
    const std::uint64_t rid = handle(a.rid, "rid");
    if (command == "download") return updater.download(rid, event_sink(a.on_event, open_channel));
    updater.download_and_install(rid, event_sink(a.on_event, open_channel));
    return nullptr;
  }
  if (command == "install") {
    const auto a = read<InstallArgs>(command, args);
    // C++ leaves the order of these two checks open, so when both handles are missing the error
    // may name either key.
    updater.install(handle(a.update_rid, "updateRid"), handle(a.bytes_rid, "bytesRid"));
    return nullptr;
  }
  throw UpdateError(fmt::format("plugin:updater|{} is not supported", command));
}

}  // namespace calderix::desktop
