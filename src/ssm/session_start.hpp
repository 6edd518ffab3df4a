// Starting, resuming and ending Session Manager sessions, and opening their data channels:
// StartSession / ResumeSession through the SSM client, then a WebSocket over TLS to the stream
// URL (signed for "ssmmessages" unless the URL is presigned) with the opening text frame.
// Every failure comes back as a class (sign-in needed, final, retry) and one sentence; nothing
// is retried here: the session loop decides.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/runtime.hpp"
#include "ssm/data_channel.hpp"
#include "ssm/session_document.hpp"
#include "ssm/session_timings.hpp"

namespace calderix::aws {
class ServiceClient;
struct Outcome;
}  // namespace calderix::aws

namespace calderix::ssm {

struct SessionHandle;

// What a session is started from; kept by the loop for replacement sessions.
struct StartRequest {
  std::shared_ptr<const aws::ServiceClient> ssm;
  std::string instance_id;
  std::string document_name;
  SessionParameters parameters;
  SessionTimings timings;
};

struct SessionStartError {
  enum class Class { SignInNeeded = 0, Final = 1, Retry = 2 };
  Class kind = Class::Retry;
  std::string text;
  bool operator==(const SessionStartError&) const = default;
};

template <class T>
using StartResult = std::variant<T, SessionStartError>;
using ChannelResult = StartResult<std::unique_ptr<DataChannel>>;

struct StartedSession {
  std::string session_id;
  std::unique_ptr<DataChannel> channel;
};

Task<StartResult<StartedSession>> start_ssm_session(const StartRequest& request);
Task<ChannelResult> resume_ssm_session(const StartRequest& request, std::string session_id);
Task<ChannelResult> open_data_channel(std::string stream_url, std::string token, const StartRequest& request);

// The class and sentence of a failed StartSession or ResumeSession.
SessionStartError session_start_error(const aws::Outcome& failed);

// Puts Terminate on the session's command channel, then TerminateSession for its current id;
// every failure is ignored.
Task<void> terminate_ssm_session(SessionHandle& handle);
// TerminateSession for an id, the outcome ignored.
Task<void> terminate_session_id(const aws::ServiceClient& ssm, std::string session_id);

// The opening text frame: ClientId, ClientVersion, MessageSchemaVersion, RequestId, TokenValue.
std::string opening_frame(const std::string& token);

}  // namespace calderix::ssm
