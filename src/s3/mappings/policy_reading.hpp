// What a Lambda function's settings say about where it sends data: the data-writing actions
// an IAM policy document allows per resource, and which environment values name an AWS
// resource (only those values ever leave the program).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "s3/mappings/mapping_records.hpp"

namespace calderix::s3::mappings {

// Resource pattern ("*" when a statement names none) -> the data-writing actions that the
// document's Allow statements grant on it. A document that is neither JSON nor
// percent-encoded JSON gives an empty map.
std::map<std::string, std::set<std::string>> allowed_write_actions(std::string_view document);

// An ARN beginning "arn:aws", an SQS queue URL or an "s3://" URI of a valid bucket.
bool is_resource_reference(std::string_view value);

// The variable with its trimmed value when that names a resource, else without a value.
EnvVarReference env_var_reference(std::string name, std::string_view value);

}  // namespace calderix::s3::mappings
