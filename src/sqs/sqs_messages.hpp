// Turning the messages of a ReceiveMessage answer into the records the page shows. Receipt
// handles and digests stay behind; binary values travel as standard padded Base64.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "sqs/sqs_records.hpp"

namespace calderix::sqs {

// The message attributes of one message (none when the map is absent), in the answer's order.
// A binary value that is not standard padded Base64 is a malformed answer (aws::AwsError
// Response).
std::vector<std::pair<std::string, SqsMessageAttribute>> message_attribute_records(const Json* attributes);

// The system attributes of one message: names as AWS writes them, values as sent.
std::vector<std::pair<std::string, std::string>> system_attribute_texts(const Json* attributes);

SqsMessage sqs_message(const Json& message);

// Every message of the answer, in its order.
SqsReceiveResult receive_result(const Json& answer);

}  // namespace calderix::sqs
