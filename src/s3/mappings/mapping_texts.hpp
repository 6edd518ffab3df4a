// The sentences of the event mappings: the refusals of the two commands and the one sentence
// any failed AWS read becomes (`mapping_error_text`), which names the action in words and
// never repeats AWS's own message or code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::s3::mappings {

inline constexpr std::string_view kSelectProfile = "Select a valid AWS profile first.";
inline constexpr std::string_view kEnterBucket = "Enter a valid S3 bucket name.";
inline constexpr std::string_view kUnexpectedRegion = "The bucket reported an unexpected region.";
inline constexpr std::string_view kEnterArn = "Enter a valid AWS ARN.";
inline constexpr std::string_view kOnlyTargetKinds = "Only Lambda, SQS, SNS and EventBridge rule targets can be described.";
inline constexpr std::string_view kArnNeedsRegionAccount = "The ARN must include a region and a 12-digit account id.";
inline constexpr std::string_view kOnlyRuleArns = "Only EventBridge rule ARNs can be described.";
inline constexpr std::string_view kNoQueueUrl = "The queue URL was not returned.";

// "No local AWS profile signs in to account {}."
std::string no_profile_for_account(std::string_view account);

// The sentence for a failed read: signed out (decided by AWS's code, or our own credential
// loading), refused, no such bucket, not found, or anything else, with the action
// ("read the bucket location") filled in.
std::string mapping_error_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::s3::mappings
