/*
 * Carries objects from one profile's S3 to another's through this process's memory.
 * stream_one_object picks the route: a small object goes as one GET and one PUT, a larger one as
 * ranged reads that feed the parts of a multipart upload. Reads add to Streaming's buffer, and the
 * part loop empties it after each send. stream_transfer_folder measures the prefix, then runs
 * stream_one_object for one key after another in listing order, adding its progress to the
 * folder's totals.
 */
#include "s3/transfers/stream_transfer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <optional>

#include "aws/aws_error.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/content_type.hpp"
#include "s3/transfers/multipart.hpp"
#include "s3/transfers/server_copies.hpp"

namespace calderix::s3 {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool range_refused(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return e.http_status() == 416;
  } catch (...) {
    return false;
  }
}

// The working state of one transfer.
struct Streaming {
  // References: the caller's request, clients and callback must live as long as this object, which
  // is held across the suspensions of one stream_one_object call.
  const StreamProgress& progress;
  const StreamTransfer& t;
  const aws::ServiceClient& source;
  const aws::ServiceClient& dest;
  std::optional<std::string> etag;  // of the source, pins every ranged read
  Clock::time_point started = Clock::now();
  // Bytes received over all reads of the object; unlike the buffer it is not reset between parts.
  std::uint64_t transferred = 0;
  // Reads append and do not clear, so bytes fetched while finding the size stay at the head of
  // part 1.
  std::string buffer;

  // Reads [from, to] of the source into the buffer, one "active" event per chunk received.
  // Answers the response (its body went to the buffer) or throws the command's sentence.
  // When sizing an object of unknown size, S3's refusal of a range (416) means it is empty.
  Task<aws::RestResponse> read_range(std::uint64_t from, std::uint64_t to, std::optional<std::uint64_t> total) {
    aws::RestRequest r = object_request("GET", t.source_bucket, t.source_key);
    aws::set_header(r.headers, "range", fmt::format("bytes={}-{}", from, to));
    // If the object is replaced midway, the next read fails its precondition instead of mixing
    // bytes of two versions into one object.
    if (etag) aws::set_header(r.headers, "if-match", *etag);
    aws::CallOptions options;
    options.max_attempts = 1;  // the body goes to the buffer as it arrives; a retry would append to it
    options.sink = [this, total](std::string_view chunk) {
      buffer.append(chunk);
      transferred += chunk.size();
      progress(transferred, total.value_or(0));
      return true;
    };
    aws::RestResponse response;
    const std::size_t before = buffer.size();
    const Clock::time_point sent = Clock::now();
    std::exception_ptr failure = co_await capture(source.send(std::move(r), std::move(options)), response);
    // With a known total a 416 is an error like the others; only the sizing read takes it as an
    // answer.
    if (failure && !total && range_refused(failure)) {
      response.status = 416;
      co_return response;
    }
    if (failure && is_body_failure(failure)) throw UserError(fmt::format("Stream error: {}", body_failure_text(failure, sent)));
    if (failure) throw UserError(failed("Failed to start source stream: {}", failure));
    // Both ends of a range count: bytes 5 to 7 must bring 7 - 5 + 1 = 3. A shorter or longer body
    // would put the later bytes out of place.
    if (total && buffer.size() - before != to - from + 1) {
      throw UserError("Stream error: the source object changed during the transfer");
    }
    co_return response;
  }
};

}  // namespace

std::optional<std::uint64_t> content_range_total(std::string_view header) {
  const auto slash = header.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view digits = header.substr(slash + 1);
  std::uint64_t total = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), total);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return total;
}

Task<bool> stream_transfer_object(Shell& shell, StreamTransfer t) {
  aws::ServiceClient source = co_await aws::s3_client(t.source_profile);
  aws::ServiceClient dest = co_await aws::s3_client(t.dest_profile);
  const Clock::time_point started = Clock::now();
  const StreamProgress progress = [&](std::uint64_t transferred, std::uint64_t total) {
    const double s = seconds_since(started);
    emit_transfer_progress(shell, {.jobId = t.job_id, .bytesTransferred = transferred, .totalBytes = total,
                                   .speed = s > 0 ? static_cast<double>(transferred) / s : 0});
  };
  const std::uint64_t size = co_await stream_one_object(source, dest, t, progress);
  // At least 0.1 s is assumed, so a tiny object shows no absurd speed: 1,000 bytes in 0.01 s read
  // as 10,000 per second, not 100,000.
  emit_transfer_progress(shell, {.jobId = t.job_id, .bytesTransferred = size, .totalBytes = size,
                                 .speed = static_cast<double>(size) / std::max(seconds_since(started), 0.1),
                                 .status = "completed"});
  co_return true;
}

Task<std::uint64_t> stream_one_object(const aws::ServiceClient& source, const aws::ServiceClient& dest,
                                      const StreamTransfer& t, const StreamProgress& progress) {
  aws::RestResponse head;
  std::exception_ptr failure = co_await capture(source.send(object_request("HEAD", t.source_bucket, t.source_key)), head);
  if (failure) throw UserError(failed("Failed to get source metadata: {}", failure));
  std::optional<std::uint64_t> size;
  if (const std::string* length = head.header("content-length")) {
    std::uint64_t n = 0;
    // The whole header must be a number; otherwise the size stays unknown and the ranged read
    // below finds it, rather than the transfer failing.
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (ec == std::errc() && end == length->data() + length->size()) size = n;
  }
  const std::string* type = head.header("content-type");
  const std::string content_type = type && !type->empty() ? *type : guess_content_type(t.dest_key);

  Streaming s{.progress = progress, .t = t, .source = source, .dest = dest};
  if (const std::string* etag = head.header("etag"); etag && !etag->empty()) s.etag = *etag;

  // This route sends no progress of its own, so the callers emit the event that counts the object.
  if (size && *size <= kMinPartSize) {
    aws::RestRequest get = object_request("GET", t.source_bucket, t.source_key);
    if (s.etag) aws::set_header(get.headers, "if-match", *s.etag);
    aws::RestResponse body;
    const Clock::time_point sent = Clock::now();
    failure = co_await capture(source.send(std::move(get)), body);
    if (failure && is_body_failure(failure)) {
      throw UserError(fmt::format("Collect error: {}", body_failure_text(failure, sent)));
    }
    if (failure) throw UserError(failed("Failed to start source stream: {}", failure));
    aws::RestRequest put = object_request("PUT", t.dest_bucket, t.dest_key);
    aws::set_header(put.headers, "content-type", content_type);
    const std::uint64_t stored = body.body.size();
    put.body = std::move(body.body);
    failure = co_await capture(dest.send(std::move(put)));
    if (failure) throw UserError(failed("Put failed: {}", failure));
    co_return stored;
  }

  // Unknown size: the first ranged read tells it (Content-Range), or holds the whole object when
  // the source ignores ranges.
  std::uint64_t part = size ? multipart_part_size(*size) : kMinPartSize;
  s.buffer.reserve(static_cast<std::size_t>(part));
  if (!size) {
    aws::RestResponse first = co_await s.read_range(0, part - 1, std::nullopt);
    const std::string* range = first.header("content-range");
    // A range starting at byte 0 is refused only when there are no bytes, so 416 means size 0. A
    // 206 whose total is missing or "*" leaves it unknown and ends the transfer.
    if (first.status == 416) size = 0;
    else if (first.status == 206) size = range ? content_range_total(*range) : std::nullopt;
    else size = s.buffer.size();
    if (!size) throw UserError("Stream error: the source did not tell its size");
    // All bytes are here already, so one PUT is enough; an empty object ends here too, with an
    // empty body.
    if (*size <= kMinPartSize && s.buffer.size() == *size) {
      aws::RestRequest put = object_request("PUT", t.dest_bucket, t.dest_key);
      aws::set_header(put.headers, "content-type", content_type);
      put.body = std::move(s.buffer);
      failure = co_await capture(dest.send(std::move(put)));
      if (failure) throw UserError(failed("Put failed: {}", failure));
      co_return *size;
    }
    part = multipart_part_size(*size);
  }
  const std::uint64_t total = *size;

  std::string upload_id;
  failure = co_await capture(begin_multipart(dest, t.dest_bucket, t.dest_key, content_type), upload_id);
  if (failure) throw UserError(failed("Failed to create multipart: {}", failure));

  std::vector<CompletedPart> parts;
  std::string sentence;
  try {
    // With 5 bytes buffered, parts of 8 and 20 in all, part 1 reads bytes 5-7, part 2 reads 8-15
    // and part 3 reads 16-19. When the HEAD gave the size, the buffer is empty and part 1 starts
    // at 0.
    std::uint64_t offset = s.buffer.size();
    for (std::int32_t number = 1;; ++number) {
      const std::uint64_t part_end = std::min(total, static_cast<std::uint64_t>(number) * part);
      if (offset < part_end) co_await s.read_range(offset, part_end - 1, total);
      offset = part_end;
      const bool last = offset >= total;
      std::string etag;
      failure = co_await capture(send_part(dest, t.dest_bucket, t.dest_key, upload_id, number, s.buffer), etag);
      if (failure) {
        throw UserError(last ? fmt::format("Last part failed: {}", part_failure_text(failure))
                             : fmt::format("Part {} failed: {}", number, part_failure_text(failure)));
      }
      parts.push_back({std::move(etag), number});
      s.buffer.clear();
      if (last) break;
    }
    // Inside the try, so a failed completion aborts the upload as well.
    failure = co_await capture(finish_multipart(dest, t.dest_bucket, t.dest_key, upload_id, parts));
    if (failure) throw UserError(failed("Complete multipart failed: {}", failure));
  } catch (const UserError& e) {
    // co_await is not allowed in a handler, so the text is carried out and the abort runs below.
    sentence = e.what();
  }
  if (!sentence.empty()) {
    // The abort's own failure is dropped so the first cause is told. Parts left without an abort
    // would stay stored and be charged.
    co_await capture(abort_multipart(dest, t.dest_bucket, t.dest_key, upload_id));
    throw UserError(sentence);
  }
  co_return total;
}

namespace {

// Used by the measuring and the copying walk alike, so both count the same kind of key.
bool streamed_key(const ListedObject& o) { return o.key && !o.key->empty() && o.key->back() != '/'; }

Task<ListPage> listed_page(const aws::ServiceClient& client, const ListRequest& request) {
  ListPage page;
  std::exception_ptr failure = co_await capture(list_page(client, request), page);
  if (failure) throw UserError(failed(texts::kListFailed, failure));
  co_return page;
}

}  // namespace

Task<FolderTransferDone> stream_transfer_folder(Shell& shell, StreamTransfer t) {
  aws::ServiceClient source = co_await aws::s3_client(t.source_profile);
  aws::ServiceClient dest = co_await aws::s3_client(t.dest_profile);
  // Refers into t, so t must stay as it is; each object gets its own copy with full keys.
  const std::string& prefix = t.source_key;
  const ListRequest request{.bucket = t.source_bucket, .prefix = prefix};

  FolderTransferDone total;
  const std::function<bool(const ListPage&)> measure = [&](const ListPage& page) {
    for (const auto& o : page.contents) {
      if (!streamed_key(o)) continue;
      ++total.objects;
      total.bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(0, o.size.value_or(0)));
    }
    return true;
  };
  std::exception_ptr listing = co_await capture(list_all(source, request, measure));
  if (listing) throw UserError(failed(texts::kListFailed, listing));
  emit_transfer_progress(shell, {.jobId = t.job_id, .totalBytes = total.bytes, .objectsTransferred = 0,
                                 .totalObjects = total.objects});

  const Clock::time_point started = Clock::now();
  FolderTransferDone done;
  // Objects may be added or grow after the measuring, so the totals rise with the work: 100
  // measured and 120 done gives 120 of 120.
  auto report = [&](std::uint64_t bytes) {
    const double s = seconds_since(started);
    emit_transfer_progress(shell, {.jobId = t.job_id, .bytesTransferred = bytes,
                                   .totalBytes = std::max(total.bytes, bytes),
                                   .speed = s > 0 ? static_cast<double>(bytes) / s : 0,
                                   .objectsTransferred = done.objects,
                                   .totalObjects = std::max(total.objects, done.objects)});
  };
  TokenGuard guard;
  ListRequest next = request;
  std::uint64_t listed = 0;
  for (;;) {
    const ListPage page = co_await listed_page(source, next);
    for (const auto& o : page.contents) {
      if (!streamed_key(o)) continue;
      StreamTransfer one = t;
      one.source_key = *o.key;
      // Source "a/", destination "b/": "a/x/y.txt" goes to "b/x/y.txt".
      const std::string rest = o.key->compare(0, prefix.size(), prefix) == 0 ? o.key->substr(prefix.size()) : *o.key;
      one.dest_key = t.dest_key + rest;
      // The object's own total is ignored; with 300 bytes done and 50 of this object read, the
      // folder stands at 350.
      const StreamProgress progress = [&](std::uint64_t transferred, std::uint64_t) { report(done.bytes + transferred); };
      std::uint64_t size = 0;
      std::exception_ptr failure = co_await capture(stream_one_object(source, dest, one, progress), size);
      if (failure) {
        try {
          // A UserError is told with the key and how many objects were done; another exception
          // leaves this function unchanged.
          std::rethrow_exception(failure);
        } catch (const UserError& e) {
          throw UserError(fmt::format(fmt::runtime(texts::kFolderObjectFailed), *o.key, done.objects,
                                      total.objects, e.what()));
        }
      }
      done.bytes += size;
      ++done.objects;
      // For a small object this is the only event.
      report(done.bytes);
    }
    listed += page.contents.size();
    if (!page.truncated) break;
    try {
      // Continuing without a token would list the first page again, and stopping would pass off a
      // partial copy as complete.
      if (!page.next_token) {
        throw ListingCut(ListingCut::Reason::repeated_token, listed,
                         fmt::format(fmt::runtime(texts::kNoNextToken), listed));
      }
      guard.check(*page.next_token, listed);
    } catch (const ListingCut& cut) {
      throw UserError(fmt::format(fmt::runtime(texts::kListFailed), cut.what()));
    }
    next.token = page.next_token;
  }
  const double seconds = std::max(seconds_since(started), 0.1);
  // The totals are what was stored, so the job ends at 100% even if the measuring saw something
  // else.
  emit_transfer_progress(shell, {.jobId = t.job_id, .bytesTransferred = done.bytes, .totalBytes = done.bytes,
                                 .speed = static_cast<double>(done.bytes) / seconds, .status = "completed",
                                 .objectsTransferred = done.objects, .totalObjects = done.objects});
  co_return done;
}

}  // namespace calderix::s3
