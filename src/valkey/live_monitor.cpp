/*
 * Keeps the list of running live views and the messages a view has read but not yet sent, and
 * writes messages and events as JSON. The registry hands a view a shared LiveControl and reaches
 * it through atomic flags alone: stop and pause set them, and the view has to look at them itself.
 * One mutex guards the registry's map, while LiveBuffer has no lock, so calls on one buffer must
 * not overlap.
 */
#include "valkey/live_monitor.hpp"

#include "ssm/agent_message.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

s3::ValuePreview empty_preview() {
  s3::ValuePreview p;
  p.encoding = "null";
  return p;
}

Json to_json(const LiveMessage& m) {
  Json j = Json::object();
  j["kind"] = m.kind;
  j["channel"] = m.channel;
  j["pattern"] = m.pattern ? Json(*m.pattern) : Json(nullptr);
  j["id"] = m.id ? Json(*m.id) : Json(nullptr);
  j["fields"] = m.fields;
  j["payload"] = s3::to_json(m.payload);
  j["size"] = m.size;
  j["receivedAt"] = m.receivedAt;
  return j;
}

Json to_json(const LiveEvent& e) {
  Json messages = Json::array();
  for (const auto& m : e.messages) messages.push_back(to_json(m));
  Json j = Json::object();
  j["liveId"] = e.liveId;
  j["messages"] = std::move(messages);
  j["dropped"] = e.dropped;
  j["error"] = e.error ? Json(*e.error) : Json(nullptr);
  j["ended"] = e.ended;
  j["notice"] = e.notice ? Json(*e.notice) : Json(nullptr);
  return j;
}

LiveHandle LiveRegistry::register_monitor(const ValkeySession* session) {
  std::lock_guard lock(mu_);
  // stop() takes a view out of the map at once, so its place is free even while that view is still
  // winding down.
  if (entries_.size() >= kMaxMonitors) throw request_error(texts::kTooManyLiveViews);
  LiveHandle handle{ssm::uuid_text(ssm::random_uuid()), std::make_shared<LiveControl>()};
  entries_[handle.liveId] = Entry{handle.control, session};
  return handle;
}

void LiveRegistry::stop(const std::string& live_id) {
  std::shared_ptr<LiveControl> control;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(live_id);
    if (it == entries_.end()) return;
    // The moved pointer keeps the control alive after the entry is erased, so the flag can be set
    // outside the lock. A later remove() by the view finds nothing and changes nothing.
    control = std::move(it->second.control);
    entries_.erase(it);
  }
  control->stop.store(true);
}

void LiveRegistry::pause(const std::string& live_id, bool paused) {
  std::lock_guard lock(mu_);
  if (auto it = entries_.find(live_id); it != entries_.end()) it->second.control->paused.store(paused);
}

void LiveRegistry::stop_session(const ValkeySession* session) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, entry] : entries_) {
      if (entry.session == session) ids.push_back(id);
    }
  }
  // stop() takes mu_ itself and the mutex is not recursive, so the ids are collected first and the
  // lock is released before this loop.
  for (const auto& id : ids) stop(id);
}

void LiveRegistry::remove(const std::string& live_id) {
  std::lock_guard lock(mu_);
  entries_.erase(live_id);
}

std::size_t LiveRegistry::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::optional<std::uint64_t> LiveRegistry::messages_read(const std::string& live_id) const {
  std::lock_guard lock(mu_);
  auto it = entries_.find(live_id);
  if (it == entries_.end()) return std::nullopt;
  return it->second.control->read.load();
}

std::vector<std::string> LiveRegistry::live_ids() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& [id, entry] : entries_) ids.push_back(id);
  return ids;
}

void LiveBuffer::push(LiveMessage message) {
  // With 500 messages waiting, the next one pushes out the oldest and dropped_ grows by 1.
  if (pending_.size() >= kMaxPending) {
    pending_.pop_front();
    ++dropped_;
  }
  pending_.push_back(std::move(message));
}

std::optional<LiveEvent> LiveBuffer::flush(const std::string& live_id, std::optional<std::string>& notice) {
  if (pending_.empty() && dropped_ == 0 && !notice) return std::nullopt;
  LiveEvent event;
  event.liveId = live_id;
  event.messages.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  event.dropped = dropped_;
  event.notice = std::move(notice);
  pending_.clear();
  dropped_ = 0;
  // Moving from an optional leaves it holding a moved-from string, so without this reset the next
  // flush would send an event for nothing new.
  notice.reset();
  return event;
}

std::vector<LiveMessage> LiveBuffer::take() {
  std::vector<LiveMessage> out(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  pending_.clear();
  // The drop count is discarded here, not handed to the caller as flush does.
  dropped_ = 0;
  return out;
}

}  // namespace calderix::valkey
