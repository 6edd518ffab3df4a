#include "desktop/updater/updater_bridge.hpp"

#include <boost/asio/post.hpp>

#include "desktop/updater/updater_plugin.hpp"

namespace calderix::desktop {
namespace {

constexpr std::string_view kUpdaterPrefix = "plugin:updater|";
constexpr std::string_view kUpdaterCommands[] = {"check", "download", "install", "download_and_install"};

// The page's progress channel, opened on the calling thread so the pool task needs no bridge.
Channel event_channel(PageBridge& bridge, const Json& args) {
  if (!args.is_object()) return {};
  auto it = args.find("onEvent");
  if (it == args.end() || !it->is_string()) return {};
  return bridge.open_channel(it->get<std::string>());
}

}  // namespace

void add_updater_plugins(PageBridge& bridge, Updater& updater, boost::asio::thread_pool& pool) {
  for (std::string_view command : kUpdaterCommands) {
    bridge.add_plugin(
        std::string(kUpdaterPrefix) + std::string(command),
        [&bridge, &updater, &pool, command](const CallSource&, const Json& args, ReplyHandle reply) {
          Channel channel = event_channel(bridge, args);
          boost::asio::post(pool, [&updater, command, args, channel, reply = std::move(reply)] {
            OpenEventChannel open;
            if (channel.valid()) {
              open = [channel](const Json&) -> Updater::EventSink {
                return [channel](const Json& event) { channel.send(event); };
              };
            }
            try {
              Json answer = run_updater_plugin(updater, command, args, open);
              channel.end();
              reply.resolve(std::move(answer));
            } catch (const std::exception& e) {
              channel.end();
              reply.reject(e.what());
            }
          });
        });
  }
  // Handles the updater gave out (updates found, downloaded bytes); other handles are closed already.
  bridge.add_plugin("plugin:resources|close", [&updater](const CallSource&, const Json& args, ReplyHandle reply) {
    auto it = args.is_object() ? args.find("rid") : args.end();
    if (it != args.end() && it->is_number_unsigned()) updater.close(it->get<std::uint64_t>());
    reply.resolve(nullptr);
  });
}

}  // namespace calderix::desktop
