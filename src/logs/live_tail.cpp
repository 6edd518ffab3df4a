/*
 * Runs Live Tail sessions from start to end: a session gets a slot and a stop signal in the table,
 * then a spawned task connects, decodes the event stream and hands JSON events to the host. The
 * signal is shared by the table and the task, so a stop from elsewhere both ends the loop and
 * cancels a pending read. The task frees its slot before its last "stopped" event. Lock order is
 * table first, then signal, so a cancel callback must not call back into the table.
 */
#include "logs/live_tail.hpp"

#include <deque>
#include <vector>

#include "aws/error_text.hpp"
#include "aws/protocol/protocol.hpp"
#include "aws/stream_call.hpp"
#include "core/errors.hpp"
#include "dispatch/command_context.hpp"
#include "logs/event_stream.hpp"
#include "logs/logs_texts.hpp"

namespace calderix::logs {

// The flag is set before the callback runs, so a read that the cancel wakes already finds
// stopped() true; run_live_tail relies on this to tell a stop from a broken stream. The callback
// is copied and called outside the lock, so it may use this signal without a deadlock.
void LiveTailStop::stop() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    cancel = cancel_;
  }
  if (cancel) cancel();
}

bool LiveTailStop::stopped() const {
  std::lock_guard lock(mu_);
  return stopped_;
}

// Storing the callback and reading the flag under one lock leaves no gap: a stop that came earlier
// is seen here, and a later one finds the callback in place.
void LiveTailStop::on_stop(std::function<void()> cancel) {
  bool now = false;
  {
    std::lock_guard lock(mu_);
    cancel_ = cancel;
    now = stopped_;
  }
  if (now && cancel) cancel();
}

std::shared_ptr<LiveTailStop> LambdaTailState::insert(const std::string& session_id) {
  auto signal = std::make_shared<LiveTailStop>();
  std::lock_guard lock(mu_);
  // Replacing comes before the limit check, so a restart fits in a full table: five sessions less
  // the replaced one leaves four. The throw below can therefore only happen when nothing was
  // erased.
  if (auto it = sessions_.find(session_id); it != sessions_.end()) {
    it->second->stop();
    sessions_.erase(it);
  }
  if (sessions_.size() >= kMaxSessions) throw UserError(kTailLimit);
  sessions_.emplace(session_id, signal);
  return signal;
}

void LambdaTailState::stop(const std::string& session_id) {
  std::lock_guard lock(mu_);
  if (auto it = sessions_.find(session_id); it != sessions_.end()) {
    it->second->stop();
    sessions_.erase(it);
  }
}

void LambdaTailState::finished(const std::string& session_id, const std::shared_ptr<LiveTailStop>& stop) {
  std::lock_guard lock(mu_);
  // The id alone is not enough. After a session was replaced under the same id, the old task still
  // ends here, and without the pointer comparison it would remove its successor's entry.
  if (auto it = sessions_.find(session_id); it != sessions_.end() && it->second == stop) sessions_.erase(it);
}

std::size_t LambdaTailState::size() const {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

// The callbacks keep references to the shell, the runtime and the page work, which must outlive
// the host and its sessions. Window and page are captured by value, so the context itself is not
// needed later.
LiveTailHost live_tail_host(dispatch::CommandContext& ctx) {
  Shell& shell = ctx.shell();
  Runtime& runtime = ctx.runtime();
  PageWork& work = shell.page_work();
  return LiveTailHost{
      [&shell](const Json& event) { shell.emit("lambda-live-tail", event); },
      [&runtime](std::string name, Task<void> task) { runtime.spawn(std::move(name), std::move(task)); },
      [&work, window = ctx.window(), page = ctx.page()](std::function<void()> stop) {
        return work.own(window, page, std::move(stop));
      },
      [&work](std::uint64_t key) { work.forget(key); }};
}

namespace {

// Takes its arguments by value because the coroutine goes on after start_live_tail_session has
// returned and its locals are gone.
Task<void> forget_when_done(Task<void> task, std::function<void(std::uint64_t)> forget, std::uint64_t key) {
  co_await std::move(task);
  if (forget) forget(key);
}

}  // namespace

void start_live_tail_session(LambdaTailState& state, const LiveTailHost& host, LiveTailStart start,
                             std::string profile, std::string session_id) {
  // Comes first because it may throw at the limit; at that point no page owns a stop and no task
  // has been spawned.
  auto stop = state.insert(session_id);
  // Registered before the task runs: a page gone meanwhile stops it before its first byte.
  const std::uint64_t key =
      host.own ? host.own([&state, session_id, weak = std::weak_ptr<LiveTailStop>(stop)] {
        // The weak pointer keeps the page's callback from prolonging the signal's life; once table
        // and task have let go of it, the callback does nothing.
        if (auto signal = weak.lock()) {
          signal->stop();
          state.finished(session_id, signal);  // its place is free at once
        }
      })
               : 0;
  host.spawn("live tail " + session_id,
             forget_when_done(run_live_tail(host, state, session_id, std::move(profile), std::move(start), std::move(stop)),
                              host.forget, key));
}

void stop_live_tail_session(LambdaTailState& state, const std::string& session_id) { state.stop(session_id); }

std::optional<Json> to_live_tail_log_event(const Json& result) {
  if (!result.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const Json* {
    auto it = result.find(key);
    return it != result.end() && it->is_string() ? &*it : nullptr;
  };
  // Anything but a number counts as 0, and a fraction is cut off: 1500.7 becomes 1500.
  auto number = [&](const char* key) -> std::int64_t {
    auto it = result.find(key);
    if (it == result.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
  };
  const Json* stream = text("logStreamName");
  const Json* message = text("message");
  if (!stream || !message) return std::nullopt;
  const Json* group = text("logGroupIdentifier");
  Json event = Json::object();
  event["timestamp"] = number("timestamp");
  event["ingestionTime"] = number("ingestionTime");
  event["logStreamName"] = *stream;
  event["logGroupIdentifier"] = group ? *group : Json(nullptr);
  event["message"] = *message;
  return event;
}

namespace {

// What one message of the stream asks of the task.
enum class TailStep { Next, Failed };

// Sends at most two events per message, "sampled" before "logs". Failed ends the session with an
// error, while Next covers both handled messages and kinds that are passed over.
TailStep handle_message(const EventStreamMessage& message, const LiveTailHost& host, const std::string& id,
                        void (*emit)(const LiveTailHost&, Json)) {
  const std::string* type = message.header(":message-type");
  if (!type || *type != "event") return TailStep::Failed;  // exceptions and errors end the session
  const std::string* event = message.header(":event-type");
  if (!event || *event != "sessionUpdate") return TailStep::Next;  // sessionStart, initial-response, newer kinds
  Json update;
  try {
    update = aws::read_json_answer(message.payload, 200);
  } catch (const std::exception&) {
    return TailStep::Failed;
  }
  if (!update.is_object()) return TailStep::Failed;
  auto meta = update.find("sessionMetadata");
  if (meta != update.end() && meta->is_object()) {
    auto sampled = meta->find("sampled");
    if (sampled != meta->end() && sampled->is_boolean() && sampled->get<bool>()) {
      emit(host, Json{{"kind", "sampled"}, {"sessionId", id}});
    }
  }
  auto results = update.find("sessionResults");
  if (results == update.end() || !results->is_array()) return TailStep::Next;
  Json events = Json::array();
  for (const auto& r : *results) {
    // An entry without a stream name or message is skipped and the rest still go out; if none
    // remain, no "logs" event is sent.
    if (auto e = to_live_tail_log_event(r)) events.push_back(std::move(*e));
  }
  if (!events.empty()) emit(host, Json{{"kind", "logs"}, {"sessionId", id}, {"events", std::move(events)}});
  return TailStep::Next;
}

// Swallowing the exception also matters for the table: one that escaped run_live_tail would skip
// state.finished and leave the slot taken.
void emit_event(const LiveTailHost& host, Json event) {
  try {
    host.emit(event);
  } catch (...) {
    // A page that cannot be reached does not end the session.
  }
}

std::string connect_failure(const std::string& profile, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    // AWS's own session limit reads the same to the user as a full session table.
    if (e.code() == "LimitExceededException") return kTailLimit;
    return aws::profile_aws_error_text(profile, kTailAction, e);
  } catch (const std::exception& e) {
    return aws::profile_aws_error_text(profile, kTailAction, std::nullopt, std::nullopt, e.what(),
                                       aws::AwsErrorKind::Construction);
  }
}

}  // namespace

Task<void> run_live_tail(LiveTailHost host, LambdaTailState& state, std::string id, std::string profile,
                         LiveTailStart start, std::shared_ptr<LiveTailStop> stop) {
  auto status = [&](const char* word) { emit_event(host, Json{{"kind", "status"}, {"sessionId", id}, {"status", word}}); };
  status("connecting");

  // The connect runs to its end whatever the stop signal says; a stop asked for meanwhile is
  // seen right after it.
  std::shared_ptr<aws::StreamTransfer> stream;
  std::exception_ptr failure;
  try {
    stream = co_await aws::open_event_stream(start.client, "StartLiveTail", start.params, "stream-");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    emit_event(host, Json{{"kind", "error"}, {"sessionId", id}, {"message", connect_failure(profile, failure)}});
    state.finished(id, stop);
    status("stopped");
    co_return;
  }

  status("tailing");
  // If a stop arrived during the connect, this cancels the transfer at once and the loop below is
  // never entered. The weak pointer keeps the signal from holding the transfer open.
  stop->on_stop([weak = std::weak_ptr<aws::StreamTransfer>(stream)] {
    if (auto s = weak.lock()) s->cancel();
  });
  EventStreamDecoder decoder;
  std::deque<EventStreamMessage> ready;
  bool broken = false;
  while (!stop->stopped()) {
    // One message is handled per pass, so the stop flag is checked between messages and a stop
    // drops those still queued. The queue is empty before each read, so nothing is waiting when
    // the stream ends.
    if (!ready.empty()) {
      EventStreamMessage message = std::move(ready.front());
      ready.pop_front();
      if (handle_message(message, host, id, &emit_event) == TailStep::Failed) {
        broken = true;
        break;
      }
      continue;
    }
    std::optional<std::string> bytes;
    bool failed = false;
    try {
      bytes = co_await stream->next();
      if (bytes) {
        std::vector<EventStreamMessage> out;
        // A chunk need not match message borders: it may complete several messages or none, and
        // the decoder keeps the unfinished rest for the next one. An exception thrown here is
        // handled like a failed read.
        decoder.feed(*bytes, out);
        for (auto& m : out) ready.push_back(std::move(m));
      }
    } catch (...) {
      failed = true;
    }
    if (failed) {
      broken = !stop->stopped();  // a cancel made by the stop is no failure
      break;
    }
    if (!bytes) {
      // The end of the stream; a message begun and not finished means it was cut.
      broken = decoder.pending() > 0;
      break;
    }
  }
  // Later stops have nothing to cancel. One that copied the callback just before may still run it,
  // and is covered by the weak pointer inside.
  stop->on_stop(nullptr);
  stream.reset();
  if (broken) emit_event(host, Json{{"kind", "error"}, {"sessionId", id}, {"message", std::string(kTailEnded)}});
  // The slot is free before the page hears "stopped", so a start made on hearing it fits.
  state.finished(id, stop);
  status("stopped");
}

}  // namespace calderix::logs
