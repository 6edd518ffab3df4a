// Where a recording client watches every HTTP attempt the AWS layer makes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "aws/http/http_types.hpp"

namespace calderix::aws {

// One attempt, from the moment its request is final (signed) to the end of its body.
// Calls come from the thread that runs the transfer; one attempt's calls never overlap.
class AttemptObserver {
 public:
  virtual ~AttemptObserver() = default;
  virtual void response_head(int status, const Headers& headers) = 0;
  virtual void body_chunk(std::string_view bytes) = 0;
  // The body ended (complete = true) or the transfer was dropped before its end.
  virtual void done(bool complete) = 0;
  // No answer: connection failure or time-out. done() is not called after this.
  virtual void failed(const std::string& error_text) = 0;
};

class HttpHooks {
 public:
  virtual ~HttpHooks() = default;
  // The request as it goes on the wire. Return null to watch nothing of this attempt.
  virtual std::unique_ptr<AttemptObserver> request_built(const HttpRequest& request) = 0;
};

}  // namespace calderix::aws
