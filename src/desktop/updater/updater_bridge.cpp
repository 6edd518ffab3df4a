/*
 * Registers one bridge handler for each updater command, plus the one that releases handles. A
 * command is handled in two halves: the calling thread opens the page's progress channel, then a
 * pool task runs run_updater_plugin, ends the channel and answers the page. A standard exception
 * thrown by the command becomes a rejection carrying its text. Releasing a handle skips the pool
 * and answers directly.
 */
#include "desktop/updater/updater_bridge.hpp"

#include <boost/asio/post.hpp>

#include "core/codec/describe.hpp"
#include "desktop/updater/updater_plugin.hpp"
#include "shell/call_args.hpp"

namespace calderix::desktop {
namespace {

// The page's progress channel of an updater call ("__CHANNEL__:<n>").
struct ChannelArgs {
  std::optional<std::string> on_event;
};
// plugin:resources|close
struct CloseArgs {
  std::optional<std::uint64_t> rid;
};

}  // namespace
}  // namespace calderix::desktop

CALDERIX_RECORD(calderix::desktop::ChannelArgs, "ChannelArgs", false, optional("onEvent", &A::on_event));
CALDERIX_RECORD(calderix::desktop::CloseArgs, "CloseArgs", false, optional("rid", &A::rid));

namespace calderix::desktop {
namespace {

constexpr std::string_view kUpdaterPrefix = "plugin:updater|";
// The views point at string literals, so handlers and pool tasks can keep copies of them without
// owning the text.
constexpr std::string_view kUpdaterCommands[] = {"check", "download", "install", "download_and_install"};

// The page's progress channel, opened on the calling thread so the pool task needs no bridge.
Channel event_channel(PageBridge& bridge, std::string_view command, const Json& args) {
  const auto channel = shell::read_call_arguments<ChannelArgs>(command, std::optional<Json>(args)).on_event;
  return channel ? bridge.open_channel(*channel) : Channel();
}

}  // namespace

void add_updater_plugins(PageBridge& bridge, Updater& updater, boost::asio::thread_pool& pool) {
  for (std::string_view command : kUpdaterCommands) {
    bridge.add_plugin(
        std::string(kUpdaterPrefix) + std::string(command),
        [&bridge, &updater, &pool, command](const CallSource&, const Json& args, ReplyHandle reply) {
          Channel channel = event_channel(bridge, std::string(kUpdaterPrefix) + std::string(command), args);
          // The task may run after the handler has returned, so args is copied rather than
          // referenced.
          boost::asio::post(pool, [&updater, command, args, channel, reply = std::move(reply)] {
            OpenEventChannel open;
            if (channel.valid()) {
              // The argument is ignored because the channel is already open. Without a channel,
              // open stays empty and the command runs without a sink.
              open = [channel](const Json&) -> Updater::EventSink {
                return [channel](const Json& event) { channel.send(event); };
              };
            }
            try {
              Json answer = run_updater_plugin(updater, command, args, open);
              // Ended before the answer on both paths, so the page's progress stream closes ahead
              // of the reply.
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
    const auto rid = shell::read_call_arguments<CloseArgs>("plugin:resources|close", std::optional<Json>(args)).rid;
    // A call without a rid releases nothing and still resolves with null.
    if (rid) updater.close(*rid);
    reply.resolve(nullptr);
  });
}

}  // namespace calderix::desktop
