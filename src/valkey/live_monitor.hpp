// Live views of a cache session: each reads on a connection of its own and pushes what it reads
// to the pages as "valkey-live" events. The registry names the running views so the pages and
// the session table can stop and pause them; the buffer holds what a view has read until its
// next event, at most 500 messages, the oldest giving way and counted as dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json/json.hpp"
#include "s3/previews/value_preview.hpp"

namespace calderix::valkey {

class ValkeySession;

struct LiveMessage {
  std::string kind;  // "message", "pmessage", "smessage" or "entry"
  std::string channel;
  std::optional<std::string> pattern;
  std::optional<std::string> id;
  Json fields = Json::array();  // FieldPreview objects of an entry
  s3::ValuePreview payload;     // the empty preview for an entry
  std::uint64_t size = 0;
  std::int64_t receivedAt = 0;
};

struct LiveEvent {
  std::string liveId;
  std::vector<LiveMessage> messages;
  std::uint64_t dropped = 0;
  std::optional<std::string> error;
  bool ended = false;
  std::optional<std::string> notice;
};

Json to_json(const LiveMessage& message);
Json to_json(const LiveEvent& event);
s3::ValuePreview empty_preview();

using LiveSink = std::function<void(const LiveEvent&)>;

// The flags a view shares with the registry.
struct LiveControl {
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> read{0};  // messages read so far, for whoever watches the view
};

struct LiveHandle {
  std::string liveId;
  std::shared_ptr<LiveControl> control;
};

class LiveRegistry {
 public:
  static constexpr std::size_t kMaxMonitors = 8;

  // CacheError (request) "Too many live views are open. Stop one first." when 8 run.
  LiveHandle register_monitor(const ValkeySession* session);
  // Unknown ids are ignored.
  void stop(const std::string& live_id);
  void pause(const std::string& live_id, bool paused);
  void stop_session(const ValkeySession* session);
  // A view that ends removes itself; its flags stay as they are.
  void remove(const std::string& live_id);
  std::size_t size() const;
  // How many messages a running view has read so far; none for an unknown id.
  std::optional<std::uint64_t> messages_read(const std::string& live_id) const;
  std::vector<std::string> live_ids() const;

 private:
  struct Entry {
    std::shared_ptr<LiveControl> control;
    const ValkeySession* session;
  };
  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

class LiveBuffer {
 public:
  static constexpr std::size_t kMaxPending = 500;

  void push(LiveMessage message);
  void count_dropped() { ++dropped_; }
  // Nothing when there is no message, no drop and no notice; else the event (the buffer,
  // the count and the notice are cleared).
  std::optional<LiveEvent> flush(const std::string& live_id, std::optional<std::string>& notice);
  // Everything pending, oldest first; the buffer is left empty.
  std::vector<LiveMessage> take();

 private:
  std::deque<LiveMessage> pending_;
  std::uint64_t dropped_ = 0;
};

}  // namespace calderix::valkey
