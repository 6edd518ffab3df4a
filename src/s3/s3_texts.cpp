/*
 * Turns a captured exception into the words a person reads, and holds the sentence patterns those
 * words go into. Two helpers rethrow the stored exception to recover its type: one makes a text of
 * it, the other tests a condition, and the public functions are built on them. The functions that
 * build a command's sentence try the shared wording of aws::common_failure_text first and fall
 * back to the command's own pattern with the short text. Nothing here keeps state, so one failure
 * can be put through several of these functions.
 */
#include "s3/s3_texts.hpp"

#include <fmt/format.h>

#include "aws/aws_error.hpp"
#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"
#include "core/errors.hpp"

namespace calderix::s3 {

namespace texts {
// These are fmt patterns filled by position, so the order of their placeholders is fixed by the
// calls that format them. The wording matters too: common_failure_sentence cuts the action out
// from between "Failed to " and ": {}", so rewording such a sentence changes the shared fault text
// as well.
const char kListFailed[] = "Failed to list objects: {}";
const char kListLog[] = "list_objects failed: {}";
const char kListRecursiveFailed[] = "Failed to list objects recursively: {}";
const char kSearchFailed[] = "Failed to search objects: {}";
const char kGlobTooBroad[] =
    "The pattern stands for more than {} alternatives. Use fewer {{a,b}} groups or narrow them, then search again.";
const char kBucketsFailed[] =
    "Could not load buckets for AWS profile '{}': {}. If this is an SSO profile, run `aws sso login --profile {}` in "
    "your terminal.";
// The same, for a profile whose credentials are not SSO's (keys, a credential_process ...).
const char kBucketsFailedNoSso[] = "Could not load buckets for AWS profile '{}': {}.";
const char kBucketNamesRefused[] =
    "AWS listed bucket names that are not 3 to 63 characters long ({} left out); they cannot be opened.";
const char kHeadFailed[] = "Failed to get object metadata: {}";
const char kStatFailed[] = "Failed to inspect object: {}";
const char kGetFailed[] = "Failed to get object: {}";
const char kReadBodyFailed[] = "Failed to read body: {}";
const char kNotUtf8[] = "File content is not valid UTF-8: {}";
const char kTooLarge[] = "This object is larger than {} MB; download it to open it.";
const char kDecompressFailed[] = "Failed to decompress {} preview: {}";
const char kExpandsTooFar[] = "This {} object expands beyond {} MB; download it to open it.";
const char kPresignConfigFailed[] = "Failed to build presigning config: {}";
const char kPresignTooLong[] = "`expires_in` must be no longer than one week";
const char kPresignFailed[] = "Failed to create presigned request: {}";
const char kCreateBucketFailed[] = "Failed to create bucket: {}";
const char kDeleteBucketFailed[] = "Failed to delete bucket: {}";
const char kCreateFolderFailed[] = "Failed to create folder: {}";
const char kDeleteObjectFailed[] = "Failed to delete object: {}";
const char kCopyFailed[] = "Failed to copy object: {}";
const char kDeleteOldFailed[] = "Failed to delete old object: {}";
const char kListTrashFailed[] = "Failed to list trash objects: {}";
const char kDeleteTrashObjectFailed[] = "Failed to delete trash object {}: {}";
const char kTrashDeleted[] = "Successfully deleted {} objects from .trash/";
const char kGetToFileFailed[] = "Failed to get object from S3: {}";
const char kCreateLocalFailed[] = "Failed to create local file: {}";
const char kStreamFailed[] = "Error while streaming from S3: {}";
const char kWriteFailed[] = "Failed to write to local file: {}";
const char kBodyTwice[] = "Give the bytes to upload once: as body or as bodyBase64, not both.";
const char kBadBodyBase64[] = "bodyBase64 is not padded Base64 text.";
const char kUploadFailed[] = "Failed to upload file: {}";
const char kCreateMultipartFailed[] = "Failed to create multipart upload: {}";
const char kUploadPartFailed[] = "Failed to upload part: {}";
const char kCompleteFailed[] = "Failed to complete multipart upload: {}";
const char kAbortFailed[] = "Failed to abort multipart upload: {}";
const char kNoUploadId[] = "No upload ID returned";
const char kNoETag[] = "No ETag returned";
const char kCopyKeyFailed[] = "Failed to copy object {}: {}";
const char kFolderObjectFailed[] = "The copy stopped at {} ({} of {} objects copied): {}";
const char kDroppedPathMissing[] = "{} no longer exists (or cannot be reached); nothing was uploaded.";
// The length is counted in bytes of UTF-8, not in characters: a key of 600 two-byte letters is
// 1,200 bytes long and goes over the limit.
const char kKeyTooLong[] =
    "The new key would be {} bytes long; S3 keys hold at most 1,024 bytes. Choose a shorter name.";
const char kRepeatedToken[] =
    "S3 sent a continuation token it had already sent, after {} keys; the listing stopped before its end.";
const char kNoNextToken[] =
    "S3 said the listing goes on after {} keys but named no next page; the listing stopped before its end.";
const char kKeyBound[] = "The listing stopped after {} keys, before its end.";
const char kTimeBound[] = "The listing stopped after {} keys and {} s, before its end.";
const char kSearchCut[] =
    "The search stopped after scanning {} keys, before the end of the bucket (a search reads at most {} keys and {} "
    "s). Narrow the pattern's folder and search again.";
const char kFolderSizeCut[] =
    "Stopped counting after {} keys: the folder is larger than can be measured here (at most {} keys and {} s).";
}  // namespace texts

namespace {

// Without a default label a compiler can warn when a kind is added that has no text here; the
// return after the switch serves values outside the enumeration.
std::string_view short_kind_text(aws::AwsErrorKind kind) {
  switch (kind) {
    case aws::AwsErrorKind::Service: return "service error";
    case aws::AwsErrorKind::TimedOut: return "request has timed out";
    case aws::AwsErrorKind::Response:
    case aws::AwsErrorKind::TooLarge: return "response error";
    case aws::AwsErrorKind::Construction: return "failed to construct request";
    case aws::AwsErrorKind::Credentials:
    case aws::AwsErrorKind::DispatchFailure: return "dispatch failure";
  }
  return "dispatch failure";
}

// The handler for AwsError stands first, so such a failure reaches on_aws and is not reduced to
// what(). The result type is that of on_aws, and the fallback needs it to be constructible from
// std::string. failure must not be null, and an exception not derived from std::exception passes
// through to the caller.
template <class F>
auto with_error(std::exception_ptr failure, F on_aws, std::string fallback_prefix = {}) -> decltype(on_aws(
    std::declval<const aws::AwsError&>())) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return on_aws(e);
  } catch (const std::exception& e) {
    return fallback_prefix + e.what();
  }
}

}  // namespace

std::string short_error_text(std::exception_ptr failure) {
  return with_error(failure, [](const aws::AwsError& e) { return std::string(short_kind_text(e.kind())); });
}

std::string detailed_error_text(std::exception_ptr failure) {
  return with_error(failure, [](const aws::AwsError& e) {
    std::string text(short_kind_text(e.kind()));
    if (e.kind() == aws::AwsErrorKind::Service) return text + ": " + e.detail();
    // Empty pieces are skipped together with their colon: a time-out with no message and the cause
    // "reset" gives "request has timed out: reset".
    if (!e.message().empty()) text += ": " + e.message();
    if (!e.cause().empty()) text += ": " + e.cause();
    return text;
  });
}

namespace {
// Unlike with_error it swallows whatever else was thrown: a failure of another type counts as not
// matching, so callers can test it without a handler of their own.
template <class P>
bool aws_error_holds(std::exception_ptr failure, P pred) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return pred(e);
  } catch (...) {
    return false;
  }
}
}  // namespace

std::optional<std::string> transfer_fault_text(std::string_view action, std::exception_ptr failure,
                                               std::string_view profile) {
  // An answer that came but could not be read keeps S3's own renderings (a body cut short is
  // checked and told by the transfer that met it).
  const bool answered = aws_error_holds(failure, [](const aws::AwsError& e) {
    return e.kind() == aws::AwsErrorKind::Response || e.kind() == aws::AwsErrorKind::TooLarge;
  });
  if (answered) return std::nullopt;
  // common_failure_text may find no shared wording either, so an empty result does not prove that
  // S3 answered.
  return aws::common_failure_text(failure, action, profile);
}

std::optional<std::string> common_failure_sentence(std::string_view sentence, std::exception_ptr failure,
                                                   std::string_view profile) {
  // "Failed to list objects: {}" names the action "list objects".
  std::string_view action = sentence;
  // 10 is the length of "Failed to ". A sentence without that lead, or without ": {}", keeps its
  // text at that end.
  if (action.starts_with("Failed to ")) action.remove_prefix(10);
  if (auto end = action.find(": {}"); end != std::string_view::npos) action = action.substr(0, end);
  return transfer_fault_text(action, failure, profile);
}

std::string transfer_failed(std::string_view lead, std::string_view action, std::exception_ptr failure,
                            std::string_view profile) {
  if (auto text = transfer_fault_text(action, failure, profile)) return *text;
  return fmt::format("{}: {}", lead, short_error_text(failure));
}

// The sentence must have just one open placeholder, because one argument is passed: with two, as
// in kDecompressFailed, fmt would throw format_error. fmt::runtime is needed since the pattern is
// a parameter, which moves that check to run time.
std::string failed(std::string_view sentence, std::exception_ptr failure) {
  if (auto text = common_failure_sentence(sentence, failure)) return *text;
  return fmt::format(fmt::runtime(sentence), short_error_text(failure));
}


std::string buckets_error_text(std::string_view profile, std::exception_ptr failure) {
  if (auto text = aws::common_failure_text(failure, "load buckets", profile)) return *text;
  // The sign-in hint only where the credentials may be SSO's: their source is on the request's error.
  const bool not_sso = aws_error_holds(failure, [](const aws::AwsError& e) { return !aws::sign_in_mends(e.credential_origin()); });
  // A failure that is no AwsError makes not_sso false and so gets the sentence with the hint
  // below.
  if (not_sso) return fmt::format(fmt::runtime(texts::kBucketsFailedNoSso), profile, short_error_text(failure));
  return fmt::format(fmt::runtime(texts::kBucketsFailed), profile, short_error_text(failure), profile);
}

// S3 uses 404 for a missing bucket as well as for a missing key, so true does not say which of
// them is absent.
bool is_not_found(std::exception_ptr failure) {
  return aws_error_holds(failure, [](const aws::AwsError& e) { return e.http_status() == 404; });
}

// The time is taken before the failure is looked at and cut down to whole seconds: 12.9 s reads
// "12 s". A steady clock keeps it right when the system's clock is set.
std::string body_failure_text(std::exception_ptr failure, std::chrono::steady_clock::time_point started) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  return with_error(failure, [seconds](const aws::AwsError& e) {
    switch (e.kind()) {
      // The lambda names no return type, so its returns must agree on one: hence the std::string
      // around literals and views.
      case aws::AwsErrorKind::TimedOut: return fmt::format("S3 stopped sending the object after {} s", seconds);
      case aws::AwsErrorKind::Response:
      case aws::AwsErrorKind::DispatchFailure: return std::string("the connection closed before the whole object arrived");
      default: return std::string(short_kind_text(e.kind()));
    }
  });
}

std::string part_failure_text(std::exception_ptr failure) {
  return with_error(failure, [](const aws::AwsError& e) {
    switch (e.kind()) {
      case aws::AwsErrorKind::Service: return "S3 refused it (" + e.detail() + ")";
      case aws::AwsErrorKind::TimedOut: return std::string("S3 did not answer in time");
      case aws::AwsErrorKind::Response: return std::string("S3's answer was cut off before its end");
      case aws::AwsErrorKind::DispatchFailure: return "it could not be sent (" + e.message() + ")";
      default: return std::string(short_kind_text(e.kind()));
    }
  });
}

// A 2xx status on a failure means the headers had come in and the trouble began after them.
// Service is left out because S3 can report an error inside a 200 answer, as it may for copies,
// and that is a refusal and not a broken body.
bool is_body_failure(std::exception_ptr failure) {
  return aws_error_holds(failure, [](const aws::AwsError& e) {
    return e.kind() != aws::AwsErrorKind::Service && e.http_status() >= 200 && e.http_status() < 300;
  });
}

}  // namespace calderix::s3
