// Calling an operation whose answer is an event stream (CloudWatch Logs StartLiveTail): the
// request is built and signed as the service client builds its calls, then sent once on the
// asynchronous transport (http/stream_transfer.hpp), so a stream that stays open for hours
// holds no thread.
//
//   auto stream = co_await aws::open_event_stream(logs, "StartLiveTail", params, "stream-");
//   while (auto bytes = co_await stream->next()) decoder.feed(*bytes, messages);
#pragma once

#include <memory>
#include <string_view>

#include "aws/client.hpp"
#include "aws/http/stream_transfer.hpp"

namespace calderix::aws {

// Sends one attempt of a JSON-protocol operation and returns the transfer once a successful
// head arrived. An error answer throws its AwsError as ServiceClient::call would; no answer
// throws DispatchFailure or TimedOut. host_prefix is put before the public endpoint's host
// only: an endpoint override is used as given. The connect and first-byte limits are the
// client's HTTP settings; the body itself has no idle limit.
Task<std::unique_ptr<StreamTransfer>> open_event_stream(const ServiceClient& client, std::string_view operation,
                                                        const Json& params, std::string_view host_prefix = {});

}  // namespace calderix::aws
