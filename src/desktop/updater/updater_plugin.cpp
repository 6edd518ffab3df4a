#include "desktop/updater/updater_plugin.hpp"

namespace calderix::desktop {
namespace {

std::uint64_t rid_arg(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0)
    throw UpdateError(fmt::format("missing or invalid {}", key));
  return it->get<std::uint64_t>();
}

Updater::EventSink event_sink(const Json& args, const OpenEventChannel& open_channel) {
  auto it = args.is_object() ? args.find("onEvent") : args.end();
  if (it == args.end() || !open_channel) return {};
  return open_channel(*it);
}

}  // namespace

Json run_updater_plugin(Updater& updater, std::string_view command, const Json& args,
                        const OpenEventChannel& open_channel) {
  if (command == "check") return updater.check();
  if (command == "download_and_install") {
    updater.download_and_install(rid_arg(args, "rid"), event_sink(args, open_channel));
    return nullptr;
  }
  if (command == "download") return updater.download(rid_arg(args, "rid"), event_sink(args, open_channel));
  if (command == "install") {
    updater.install(rid_arg(args, "updateRid"), rid_arg(args, "bytesRid"));
    return nullptr;
  }
  throw UpdateError(fmt::format("plugin:updater|{} is not supported", command));
}

}  // namespace calderix::desktop
