// Live Tail sessions: the process-wide table of running sessions (at most five, named by the
// id the page chose), their stop signals, and the task that runs one session: it sends
// StartLiveTail, reads the event stream of the answer and turns it into "lambda-live-tail"
// events for the pages.
//
// Events of one session, in order: status "connecting"; then either an error and status
// "stopped", or status "tailing", any number of "sampled" and "logs" events, at most one error
// and status "stopped". "stopped" is always the last, exactly once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "aws/client.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::dispatch {
class CommandContext;
}

namespace calderix::logs {

// A session's stop signal, set from any thread. While the session's stream is open, setting
// it also cancels the transfer, so the task's wait for the next message ends at once.
class LiveTailStop {
 public:
  void stop();
  bool stopped() const;
  // What setting the signal cancels (empty: nothing); called at once when already set.
  void on_stop(std::function<void()> cancel);

 private:
  mutable std::mutex mu_;
  bool stopped_ = false;
  std::function<void()> cancel_;
};

// Where a session's events go and how its task is started: the shell's emission and the
// runtime's spawn in the program, recorders in tests.
struct LiveTailHost {
  std::function<void(const Json& event)> emit;
  std::function<void(std::string name, Task<void> task)> spawn;
  // Gives a session's stop to the page that started it (a key for `forget`), and forgets it
  // when the session ends by itself; empty: sessions belong to no page.
  std::function<std::uint64_t(std::function<void()> stop)> own;
  std::function<void(std::uint64_t key)> forget;
};

// The program's host: "lambda-live-tail" to every page, tasks on the command's runtime, each
// session stopped when the page that started it goes.
LiveTailHost live_tail_host(dispatch::CommandContext& ctx);

// The running sessions by id. The lock is held only for one change of the table.
class LambdaTailState {
 public:
  static constexpr std::size_t kMaxSessions = 5;

  // Stops and replaces a session of the same id, then registers a new signal; throws
  // UserError kTailLimit (and changes nothing) when five sessions of other ids run.
  std::shared_ptr<LiveTailStop> insert(const std::string& session_id);
  // Stops the session of that id and forgets it; an unknown id is no failure.
  void stop(const std::string& session_id);
  // A task's end: forgets the entry only while it still holds that task's signal.
  void finished(const std::string& session_id, const std::shared_ptr<LiveTailStop>& stop);
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<LiveTailStop>> sessions_;
};

// What a session sends: the CloudWatch Logs client and the StartLiveTail parameters.
struct LiveTailStart {
  aws::ServiceClient client;
  Json params;
};

// Registers the session and starts its task; the profile words the task's error sentences.
void start_live_tail_session(LambdaTailState& state, const LiveTailHost& host, LiveTailStart start,
                             std::string profile, std::string session_id);
void stop_live_tail_session(LambdaTailState& state, const std::string& session_id);

// The task of one session; ends by removing its own entry from the table.
Task<void> run_live_tail(LiveTailHost host, LambdaTailState& state, std::string session_id, std::string profile,
                         LiveTailStart start, std::shared_ptr<LiveTailStop> stop);

// One entry of a sessionUpdate's sessionResults as the pages get it: timestamp, ingestionTime
// (0 when absent), logStreamName, logGroupIdentifier (null when absent), message. None without
// a stream name or a message.
std::optional<Json> to_live_tail_log_event(const Json& result);

}  // namespace calderix::logs
