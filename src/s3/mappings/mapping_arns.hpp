// Names and ARNs of the event mappings: the ARN parser and its checks, display names, the
// nodes and links made from ARNs, the profile chosen for an account and the text shown for an
// SNS subscription endpoint. Nothing here fails: a text that is not an ARN gives none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "s3/mappings/mapping_records.hpp"

namespace calderix::s3::mappings {

struct ParsedArn {
  std::string partition, service, region, account, resource;
};

// "arn:<partition>:<service>:<region>:<account>:<resource>" of at most 2,048 bytes, with no
// control or white-space character; partition aws, aws-cn or aws-us-gov; service of a-z,
// 0-9, "-"; region empty or valid; account empty, "aws" or 12 digits; resource not empty.
std::optional<ParsedArn> parse_arn(std::string_view text);

bool is_account_id(std::string_view text);
// S3's bucket naming rule (3 to 63 bytes of a-z, 0-9, "." and "-", no IPv4 form, ...).
bool is_valid_bucket_name(std::string_view name);
// 1 to 128 bytes of ASCII letters, digits and "-_.@+=,/:".
bool is_mapping_profile_name(std::string_view name);

// The resource's display name: the bucket for S3, the function without its qualifier for
// Lambda, the rule for EventBridge, the last ":" part for Step Functions, else the last "/"
// or ":" part.
std::string arn_resource_name(const ParsedArn& arn);

// The node of an ARN's resource; without a profile for a named account its detail says so.
MappingNode mapping_node_from_arn(std::string_view text, const ParsedArn& arn, const Text& profile);
// The node standing for the bucket with a key range: "s3://bucket/prefix*suffix".
MappingNode bucket_node(std::string_view bucket, std::string_view prefix, std::string_view suffix,
                        std::string_view region, const Text& account, std::string_view profile);
TargetLink target_link_from_arn(std::string relation, std::string_view arn, Text state, Text detail);
TargetProperty target_property(std::string label, std::string value, bool mono);

// The preferred profile when it signs in to the account, else the account's first profile.
Text profile_for_account(const AccountProfiles& accounts, std::string_view account, std::string_view preferred);

// What the pages show of a subscription endpoint: an ARN for the AWS protocols, scheme and
// host of an http(s) URL, and never an e-mail address or telephone number.
std::string endpoint_display(std::string_view protocol, const Text& endpoint);

}  // namespace calderix::s3::mappings
