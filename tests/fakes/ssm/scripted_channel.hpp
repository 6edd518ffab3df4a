// A data channel the test plays the agent on, in process: it queues frames for the session
// loop to read and records what the loop writes, reading the written agent messages with its
// own minimal parser (type, sequence number, flags, payload type, payload) rather than the
// program's codec. Thread-safe: the loop runs on the runtime, the test on its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/mailbox.hpp"
#include "ssm/data_channel.hpp"

namespace calderix::testing {

struct WrittenMessage {
  std::string type;
  std::int64_t seq = 0;
  std::uint64_t flags = 0;
  std::uint32_t payload_type = 0;
  std::string payload;
  std::string bytes;  // the whole frame as written
};

class ScriptedChannel final : public ssm::DataChannel {
 public:
  struct Log {
    std::mutex mu;
    std::condition_variable changed;
    std::vector<WrittenMessage> messages;
    std::vector<std::string> pings;
    bool closed_frame = false;
    bool aborted = false;
  };
  using Incoming = Mailbox<ssm::ChannelFrame>;
  // A frame kind the loop never sees: the channel reports it as a pong instead.
  static constexpr auto kPong = static_cast<ssm::ChannelFrame::Kind>(99);

  ScriptedChannel(std::shared_ptr<Incoming> incoming, std::shared_ptr<Log> log)
      : incoming_(std::move(incoming)), log_(std::move(log)) {}

  Task<ssm::ChannelFrame> read() override {
    for (;;) {
      auto frame = co_await incoming_->receive();
      if (!frame) co_return ssm::ChannelFrame{ssm::ChannelFrame::Kind::Failed, {}};
      if (frame->kind == kPong) {
        if (on_control_) on_control_();
        continue;
      }
      co_return std::move(*frame);
    }
  }

  Task<bool> write_binary(std::string_view bytes) override {
    WrittenMessage m;
    m.bytes.assign(bytes);
    auto be = [&](std::size_t at, int width) {
      std::uint64_t v = 0;
      for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
      return v;
    };
    m.type.assign(bytes.substr(4, 32));
    m.type.erase(m.type.find_last_not_of(' ') + 1);
    m.seq = static_cast<std::int64_t>(be(48, 8));
    m.flags = be(56, 8);
    m.payload_type = static_cast<std::uint32_t>(be(112, 4));
    m.payload.assign(bytes.substr(120, static_cast<std::size_t>(be(116, 4))));
    record([&] { log_->messages.push_back(std::move(m)); });
    co_return !aborted();
  }
  Task<bool> write_text(std::string_view) override { co_return !aborted(); }
  Task<bool> ping(std::string_view payload) override {
    record([&] { log_->pings.emplace_back(payload); });
    co_return !aborted();
  }
  Task<void> close() override {
    record([&] { log_->closed_frame = true; });
    co_return;
  }
  void abort() override {
    record([&] { log_->aborted = true; });
    incoming_->close();
  }
  void on_control_frame(std::function<void()> callback) override { on_control_ = std::move(callback); }

 private:
  bool aborted() {
    std::lock_guard lock(log_->mu);
    return log_->aborted;
  }
  void record(const std::function<void()>& change) {
    {
      std::lock_guard lock(log_->mu);
      change();
    }
    log_->changed.notify_all();
  }

  std::shared_ptr<Incoming> incoming_;
  std::shared_ptr<Log> log_;
  std::function<void()> on_control_;
};

}  // namespace calderix::testing
