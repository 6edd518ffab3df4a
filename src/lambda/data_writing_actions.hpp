// The IAM actions by which a principal sends data on to another AWS resource, and which of them
// one action pattern of a policy statement grants. The S3 event mappings read a Lambda
// function's execution role with this to find where the function can send data.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::lambda {

inline constexpr std::array<std::string_view, 19> kDataWritingActions = {
    "sqs:SendMessage",       "sqs:SendMessageBatch",      "sns:Publish",
    "sns:PublishBatch",      "s3:PutObject",              "dynamodb:PutItem",
    "dynamodb:BatchWriteItem", "dynamodb:UpdateItem",     "rds-db:connect",
    "rds-data:ExecuteStatement", "rds-data:BatchExecuteStatement", "events:PutEvents",
    "lambda:InvokeFunction", "states:StartExecution",     "states:StartSyncExecution",
    "kinesis:PutRecord",     "kinesis:PutRecords",        "firehose:PutRecord",
    "firehose:PutRecordBatch",
};

// True when the pattern ("*" any run of bytes, "?" one byte) matches the whole action; both
// already lower-cased.
bool matches_action_pattern(std::string_view action, std::string_view pattern);

// The data-writing actions the pattern grants, in list order and letter case; ASCII letter case
// is ignored and white space around the pattern is removed.
std::vector<std::string> match_write_actions(std::string_view pattern);

}  // namespace calderix::lambda
