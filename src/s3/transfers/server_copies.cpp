/*
 * Has S3 copy objects itself, so no object bytes pass through this process, and reports the work
 * as events on the Shell. copy_object_file asks for the size with a HEAD and copies once.
 * copy_objects_folder walks the listing twice, first to measure and check key lengths, then to
 * copy page by page, with one filter for both walks so the counts fit. The first failed copy ends
 * the job; copies already made stay.
 */
#include "s3/transfers/server_copies.hpp"

#include <fmt/format.h>

#include <chrono>

#include "aws/loaders.hpp"
#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/percent.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"
#include "shell/shell.hpp"

// skip_none is what leaves the two object counts out of an event when they are unset; error has no
// such mark.
CALDERIX_RECORD(calderix::s3::TransferProgress, "TransferProgress", false, required("jobId", &A::jobId),
                required("bytesTransferred", &A::bytesTransferred), required("totalBytes", &A::totalBytes),
                required("speed", &A::speed), required("status", &A::status), required("error", &A::error),
                optional("objectsTransferred", &A::objectsTransferred).skip_none(),
                optional("totalObjects", &A::totalObjects).skip_none());

namespace calderix::s3 {

namespace {

Task<void> copy_to(const aws::ServiceClient& client, const std::string& source_bucket, const std::string& source_key,
                   const std::string& dest_bucket, const std::string& dest_key) {
  aws::RestRequest r = object_request("PUT", dest_bucket, dest_key);
  aws::set_header(r.headers, "x-amz-copy-source", transfer_copy_source(source_bucket, source_key));
  co_await client.send(std::move(r));
}

// S3 keys hold at most 1,024 bytes of UTF-8; a copy that would name a longer one is refused
// before anything is copied.
constexpr std::size_t kMaxKeyBytes = 1024;

// 1,024 bytes pass and 1,025 are refused; the count is of bytes, so a character outside ASCII
// counts more than once.
void check_key_length(std::size_t bytes) {
  if (bytes > kMaxKeyBytes) throw UserError(fmt::format(fmt::runtime(texts::kKeyTooLong), bytes));
}

}  // namespace

// The header value must be percent-encoded: key "a b/c+d" in bucket "data" gives
// "data/a%20b/c%2Bd".
std::string transfer_copy_source(std::string_view bucket, std::string_view key) {
  return std::string(bucket) + "/" + percent_encode(key, true);
}

void emit_transfer_progress(Shell& shell, const TransferProgress& progress) {
  shell.emit("transfer-progress", codec::write(progress));
}

Task<bool> copy_object_file(Shell& shell, std::string job_id, std::string profile, std::string source_bucket,
                            std::string source_key, std::string dest_bucket, std::string dest_key) {
  check_key_length(dest_key.size());
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::uint64_t total = 0;
  // The size only feeds the progress events, so a failed HEAD, a missing length or an unreadable
  // one leaves 0 and the copy goes on.
  try {
    aws::RestResponse head = co_await client.send(object_request("HEAD", source_bucket, source_key));
    if (const std::string* length = head.header("content-length")) total = std::stoull(*length);
  } catch (...) {
    total = 0;
  }
  emit_transfer_progress(shell, {.jobId = job_id, .totalBytes = total});
  std::exception_ptr failure;
  try {
    co_await copy_to(client, source_bucket, source_key, dest_bucket, dest_key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(failed(texts::kCopyFailed, failure));
  emit_transfer_progress(shell, {.jobId = job_id, .bytesTransferred = total, .totalBytes = total, .status = "completed"});
  co_return true;
}

Task<bool> copy_objects_folder(Shell& shell, std::string job_id, std::string profile, std::string source_bucket,
                               std::string source_prefix, std::string dest_bucket, std::string dest_prefix) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  // A destination inside the source in the same bucket: its keys are the copies themselves.
  const bool nested = source_bucket == dest_bucket && dest_prefix.size() > source_prefix.size() &&
                      dest_prefix.compare(0, source_prefix.size(), source_prefix) == 0;
  // With source "a/" and destination "a/b/", "a/x" becomes "a/b/x", and "a/b/x" itself is left
  // out; copying it would give "a/b/b/x", and so on without end. A key that passes is present, so
  // *o.key below is valid.
  auto copied_key = [&](const ListedObject& o) {
    if (!o.key || (!o.key->empty() && o.key->back() == '/')) return false;
    return !(nested && o.key->compare(0, dest_prefix.size(), dest_prefix) == 0);
  };
  const ListRequest request{.bucket = source_bucket, .prefix = source_prefix};
  std::uint64_t total = 0;
  std::uint64_t objects = 0;
  std::size_t longest = 0;  // of the destination keys
  const std::function<bool(const ListPage&)> measure = [&](const ListPage& page) {
    for (const auto& o : page.contents) {
      if (!copied_key(o)) continue;
      // Same length as the key built in the copy loop: "logs/a.txt" from "logs/" to "old/" has 5
      // bytes left, so 4 + 5 = 9.
      const std::size_t rest = o.key->compare(0, source_prefix.size(), source_prefix) == 0
                                   ? o.key->size() - source_prefix.size() : o.key->size();
      longest = std::max(longest, dest_prefix.size() + rest);
      // A missing or negative size counts as 0; cast directly, -1 would become a huge total.
      total += static_cast<std::uint64_t>(std::max<std::int64_t>(0, o.size.value_or(0)));
      ++objects;
    }
    return true;
  };
  std::exception_ptr failure;
  try {
    co_await list_all(client, request, measure);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(failed(texts::kListFailed, failure));
  // Stands between the two walks, so one key too long stops the job with nothing copied. With no
  // objects longest is 0 and passes.
  check_key_length(longest);
  emit_transfer_progress(shell, {.jobId = job_id, .totalBytes = total, .objectsTransferred = 0, .totalObjects = objects});

  const auto started = std::chrono::steady_clock::now();
  std::uint64_t copied = 0;
  std::uint64_t copied_objects = 0;
  // Counts every entry of the pages read, skipped ones too; it goes into the errors about a cut
  // listing.
  std::uint64_t listed = 0;
  TokenGuard guard;
  ListRequest next = request;
  for (;;) {
    ListPage page;
    try {
      page = co_await list_page(client, next);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(failed(texts::kListFailed, failure));
    for (const auto& o : page.contents) {
      if (!copied_key(o)) continue;
      const std::string& key = *o.key;
      const std::string rest =
          key.compare(0, source_prefix.size(), source_prefix) == 0 ? key.substr(source_prefix.size()) : key;
      try {
        co_await copy_to(client, source_bucket, key, dest_bucket, dest_prefix + rest);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        throw UserError(transfer_fault_text("copy object " + key, failure)
                            .value_or(fmt::format(fmt::runtime(texts::kCopyKeyFailed), key, short_error_text(failure))));
      }
      copied += static_cast<std::uint64_t>(std::max<std::int64_t>(0, o.size.value_or(0)));
      ++copied_objects;
      // Average over the whole copy walk, listing time included, not the rate of the last object.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      emit_transfer_progress(shell, {.jobId = job_id, .bytesTransferred = copied, .totalBytes = total,
                                     .speed = seconds > 0 ? static_cast<double>(copied) / seconds : 0,
                                     .objectsTransferred = copied_objects, .totalObjects = objects});
    }
    listed += page.contents.size();
    if (!page.truncated) break;
    try {
      // A page that says more follows but gives no token cannot be continued. It fails, since
      // stopping here would report a partial copy as completed.
      if (!page.next_token) throw ListingCut(ListingCut::Reason::repeated_token, listed, fmt::format(fmt::runtime(texts::kNoNextToken), listed));
      guard.check(*page.next_token, listed);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(failed(texts::kListFailed, failure));
    next.token = page.next_token;
  }
  // bytesTransferred is the measured total rather than copied, so the progress ends full even if
  // sizes changed between the walks.
  emit_transfer_progress(shell, {.jobId = job_id, .bytesTransferred = total, .totalBytes = total, .status = "completed",
                                 .objectsTransferred = copied_objects, .totalObjects = objects});
  co_return true;
}

}  // namespace calderix::s3
