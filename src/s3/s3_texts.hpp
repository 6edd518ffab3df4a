// Every sentence of the S3 browser commands. A failed S3 request is answered with the
// command's own sentence and the AWS error in one of two renderings: the short text of the
// kind of failure ("service error", "dispatch failure", ...) or the detailed text with S3's
// error code, message and status, which the pages search for NoSuchBucket and AccessDenied.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::s3 {

// "failed to construct request", "request has timed out", "dispatch failure",
// "response error" or "service error"; another failure's own text.
std::string short_error_text(std::exception_ptr failure);
// The kind of failure and what a sentence shows of it (AwsError::detail for an AWS answer).
std::string detailed_error_text(std::exception_ptr failure);

// The sentence every feature gives a fault that is not S3's own answer (credentials, certificate,
// proxy, network, ...), worded with the action a "Failed to <action>: {}" sentence names; none
// for S3's own answers, which keep the command's sentence.
std::optional<std::string> common_failure_sentence(std::string_view sentence, std::exception_ptr failure,
                                                   std::string_view profile = {});

// The shared sentence of a transfer step's fault that is not S3's own answer (a signed-out
// profile, a failing credential_process, a proxy, a certificate or CA bundle, the network, a
// time-out), worded with the step's action ("upload photos/a.jpg"); none for S3's own answers
// and for an answer that broke off (the transfers tell that cut themselves).
std::optional<std::string> transfer_fault_text(std::string_view action, std::exception_ptr failure,
                                               std::string_view profile = {});
// That sentence, else lead and the failure's short text ("Failed to upload a.jpg: service error").
std::string transfer_failed(std::string_view lead, std::string_view action, std::exception_ptr failure,
                            std::string_view profile = {});

// The command's sentence with the failure's short text in its last "{}", or the common sentence
// of a fault that is not S3's own.
std::string failed(std::string_view sentence, std::exception_ptr failure);

// The sentence of a failed bucket listing: the profile's credential failure, or the listing's.
std::string buckets_error_text(std::string_view profile, std::exception_ptr failure);

// Whether S3 answered that the object is not there (status 404).
bool is_not_found(std::exception_ptr failure);

// Whether the failure came while the body of a successful answer was being read.
bool is_body_failure(std::exception_ptr failure);

// What happened to a body that broke off, for the end of a sentence: "S3 stopped sending the
// object after 12 s" when it went silent (started: when its request was sent), "the connection
// closed before the whole object arrived" when it was cut; another failure's short text.
std::string body_failure_text(std::exception_ptr failure, std::chrono::steady_clock::time_point started);

// What happened to a part (or any upload request) that failed: S3's refusal with its code, no
// answer in time, an answer cut short, or a request that could not be sent.
std::string part_failure_text(std::exception_ptr failure);

namespace texts {
extern const char kListFailed[];           // "Failed to list objects: {}"
extern const char kListLog[];              // "list_objects failed: {}"
extern const char kListRecursiveFailed[];  // "Failed to list objects recursively: {}"
extern const char kSearchFailed[];
extern const char kGlobTooBroad[];
extern const char kBucketsFailed[];        // profile, error, profile
extern const char kBucketNamesRefused[];   // count
extern const char kHeadFailed[];
extern const char kStatFailed[];
extern const char kGetFailed[];
extern const char kReadBodyFailed[];
extern const char kNotUtf8[];
extern const char kTooLarge[];             // size in MB
extern const char kDecompressFailed[];     // format, error
extern const char kExpandsTooFar[];        // format, size in MB
extern const char kPresignConfigFailed[];
extern const char kPresignTooLong[];
extern const char kPresignFailed[];
extern const char kCreateBucketFailed[];
extern const char kDeleteBucketFailed[];
extern const char kCreateFolderFailed[];
extern const char kDeleteObjectFailed[];
extern const char kCopyFailed[];
extern const char kDeleteOldFailed[];
extern const char kListTrashFailed[];
extern const char kDeleteTrashObjectFailed[];  // key, error
extern const char kTrashDeleted[];             // count
extern const char kGetToFileFailed[];
extern const char kCreateLocalFailed[];
extern const char kStreamFailed[];
extern const char kWriteFailed[];
extern const char kUploadFailed[];
extern const char kCreateMultipartFailed[];
extern const char kUploadPartFailed[];
extern const char kCompleteFailed[];
extern const char kAbortFailed[];
extern const char kNoUploadId[];
extern const char kNoETag[];
extern const char kBodyTwice[];
extern const char kBadBodyBase64[];
extern const char kCopyKeyFailed[];  // key, error
extern const char kFolderObjectFailed[];  // key, objects copied, objects in all, what happened
extern const char kDroppedPathMissing[];  // path
extern const char kKeyTooLong[];  // bytes
extern const char kRepeatedToken[];  // keys listed
extern const char kNoNextToken[];    // keys listed
extern const char kKeyBound[];       // keys listed
extern const char kTimeBound[];      // keys listed, seconds
extern const char kSearchCut[];      // keys scanned, key bound, seconds bound
extern const char kFolderSizeCut[];  // keys counted, key bound, seconds bound
}  // namespace texts

}  // namespace calderix::s3
