/*
 * Reads single S3 objects for the browser: metadata, a listing entry, text, preview bytes and
 * signed links. Each command makes a client for the profile, sends its request and turns a failure
 * into a UserError. Content comes through get_body, whose sink keeps at most a given number of
 * bytes, so a huge object cannot fill memory. The text command goes through fetch, which words the
 * failures; the preview calls get_body itself when it wants only the head, because an empty object
 * refuses a range and that must not count as an error.
 */
#include "s3/s3_objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "aws/aws_error.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/preview_decompress.hpp"
#include "s3/s3_listing.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"

namespace calderix::s3 {

namespace {

constexpr std::string_view kMetaPrefix = "x-amz-meta-";

Task<aws::RestResponse> head(const aws::ServiceClient& client, const std::string& bucket, const std::string& key) {
  return client.send(object_request("HEAD", bucket, key));
}

// The whole value has to be a number: "120" gives 120, while "120 bytes", text without digits and
// a number too large for 64 bits give nothing.
std::optional<std::int64_t> header_int(const aws::RestResponse& r, std::string_view name) {
  const std::string* v = r.header(name);
  if (!v) return std::nullopt;
  try {
    std::size_t used = 0;
    long long n = std::stoll(*v, &used);
    if (used != v->size()) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> last_modified_text(const aws::RestResponse& r) {
  const std::string* v = r.header("last-modified");
  if (!v) return std::nullopt;
  auto ms = parse_http_date_ms(*v);
  if (!ms) return std::nullopt;
  return date_text(*ms);
}

// The body of a GetObject, kept up to `cap` bytes; `over` when the object had more.
struct Body {
  aws::RestResponse response;
  std::string bytes;
  bool over = false;
};

// One attempt only: a body cut short must not be appended to again by a retry. Past `cap` bytes
// the read stops: the body is marked over, or with `keep_head` cut to its first `cap` bytes (a
// server that ignores Range sends the whole object, which must not be read to its end).
Task<Body> get_body(const aws::ServiceClient& client, aws::RestRequest request, std::size_t cap, bool keep_head = false) {
  // Shared, because the sink is moved into the call with its options and still has to fill the
  // same Body this coroutine returns.
  auto collected = std::make_shared<Body>();
  aws::CallOptions options;
  options.max_attempts = 1;
  options.sink = [collected, cap, keep_head](std::string_view chunk) {
    // The bytes held never exceed cap, so the subtraction below cannot wrap. With cap 10, 8 held
    // and a chunk of 5, keep_head adds 2 and stops at exactly 10; without it the chunk is dropped
    // and the body marked over. A body of exactly cap bytes passes.
    if (collected->bytes.size() + chunk.size() > cap) {
      if (keep_head) {
        collected->bytes.append(chunk.substr(0, cap - collected->bytes.size()));
        return false;
      }
      collected->over = true;
      return false;
    }
    collected->bytes.append(chunk);
    return true;
  };
  aws::RestResponse response = co_await client.send(std::move(request), std::move(options));
  collected->response = std::move(response);
  co_return std::move(*collected);
}

// A failed GetObject as one of the two sentences of the content commands.
[[noreturn]] void throw_fetch_failure(std::exception_ptr failure, std::chrono::steady_clock::time_point sent) {
  if (is_body_failure(failure)) {
    throw UserError(fmt::format(fmt::runtime(texts::kReadBodyFailed), body_failure_text(failure, sent)));
  }
  throw UserError(failed(texts::kGetFailed, failure));
}

// Runs the GetObject and turns its failures into the two sentences of the content commands.
Task<Body> fetch(const aws::ServiceClient& client, aws::RestRequest request, std::size_t cap, bool keep_head = false) {
  std::exception_ptr failure;
  const auto sent = std::chrono::steady_clock::now();
  try {
    co_return co_await get_body(client, std::move(request), cap, keep_head);
  } catch (...) {
    failure = std::current_exception();
  }
  throw_fetch_failure(failure, sent);
}

// A ranged read that failed: true when the object is empty, which no range can cover. S3 refuses
// the range with 416 ("Content-Range: bytes */0"); a server that answers it with a body it then
// cuts short, or a 416 without that header, is asked the size with a HEAD.
Task<bool> empty_object_refused_range(const aws::ServiceClient& client, const std::string& bucket,
                                      const std::string& key, std::exception_ptr failure) {
  std::optional<std::string> content_range;
  const bool cut = is_body_failure(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    const bool refused = e.kind() == aws::AwsErrorKind::Service && e.http_status() == 416;
    if (!refused && !cut) co_return false;
    if (const std::string* range = e.response_header("content-range"); refused && range) content_range = *range;
  } catch (...) {
    if (!cut) co_return false;
  }
  if (content_range) co_return ascii_lower(*content_range) == "bytes */0";
  try {
    aws::RestResponse r = co_await head(client, bucket, key);
    // A missing or unreadable length compares unequal to 0, so the object counts as empty only
    // when the server states it.
    co_return header_int(r, "content-length") == 0;
  } catch (...) {
    // The caller then reports the first failure, not that of this HEAD.
    co_return false;
  }
}

std::string too_large_sentence() {
  return fmt::format(fmt::runtime(texts::kTooLarge), kPreviewSizeLimit / (1024 * 1024));
}

}  // namespace

Task<Json> head_object(std::string profile, std::string bucket, std::string key) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  aws::RestResponse r;
  try {
    r = co_await head(client, bucket, key);
  } catch (...) {
    throw UserError(failed(texts::kHeadFailed, std::current_exception()));
  }
  Json map = Json::object();
  for (const auto& [name, value] : r.headers) {
    // The name must be longer than the prefix, so no empty key arises. Example: "X-Amz-Meta-Owner"
    // becomes "owner".
    if (name.size() > kMetaPrefix.size() && ascii_iequals(std::string_view(name).substr(0, kMetaPrefix.size()), kMetaPrefix)) {
      map[ascii_lower(std::string_view(name).substr(kMetaPrefix.size()))] = value;
    }
  }
  // Metadata keys are lower case by now, so this capitalised one cannot overwrite any of them.
  if (auto date = last_modified_text(r)) map["Last-Modified"] = *date;
  co_return map;
}

Task<Json> stat_object(std::string profile, std::string bucket, std::string key) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::exception_ptr failure;
  aws::RestResponse r;
  try {
    r = co_await head(client, bucket, key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (is_not_found(failure)) co_return Json(nullptr);
    throw UserError(failed(texts::kStatFailed, failure));
  }
  S3ObjectEntry entry;
  entry.key = key;
  entry.size = header_int(r, "content-length").value_or(0);
  entry.last_modified = last_modified_text(r).value_or("Unknown");
  if (const std::string* sc = r.header("x-amz-storage-class")) entry.storage_class = *sc;
  co_return to_json(entry);
}

std::optional<std::string> utf8_problem(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = utf8_sequence(bytes, i);
    if (n > 0) {
      i += n;
      continue;
    }
    // Length of the bad piece: the lead byte and the continuation bytes that fit its form.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte says how long the sequence should be: F0 to F4 four bytes, E0 to EF three, C2
    // to DF two. Any other byte that lands here counts as a bad piece of one.
    std::size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    std::size_t have = 1;
    while (have < want && i + have < bytes.size() && (static_cast<unsigned char>(bytes[i + have]) & 0xC0) == 0x80) {
      ++have;
    }
    // A sequence that merely stops at the end of the text is called incomplete. "a" followed by E2
    // 82 gives an incomplete sequence from index 1; with an "x" after those bytes it is an invalid
    // sequence of 2 bytes from index 1.
    if (want > 1 && have < want && i + have == bytes.size()) {
      return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    }
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", have, i);
  }
  return std::nullopt;
}

Task<Json> get_file_content(std::string profile, std::string bucket, std::string key) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  Body body = co_await fetch(client, object_request("GET", bucket, key), kPreviewSizeLimit);
  if (body.over) throw UserError(too_large_sentence());
  if (auto problem = utf8_problem(body.bytes)) throw UserError(fmt::format(fmt::runtime(texts::kNotUtf8), *problem));
  co_return Json(std::move(body.bytes));
}

Task<Json> get_file_preview(std::string profile, std::string bucket, std::string key,
                            std::optional<std::uint64_t> max_bytes) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  aws::RestRequest request = object_request("GET", bucket, key);
  const bool head_only = max_bytes && *max_bytes > 0;
  const std::uint64_t cap = head_only ? std::min<std::uint64_t>(*max_bytes, kPreviewSizeLimit) : kPreviewSizeLimit;
  Body body;
  if (head_only) {
    // Both ends of a range are included: a cap of 1,000 asks for bytes=0-999.
    aws::set_header(request.headers, "range", fmt::format("bytes=0-{}", cap - 1));
    // An empty object has no byte 0: S3 refuses the range (416), and the preview is empty.
    std::exception_ptr failure;
    const auto sent = std::chrono::steady_clock::now();
    try {
      body = co_await get_body(client, std::move(request), static_cast<std::size_t>(cap), true);
    } catch (...) {
      failure = std::current_exception();
    }
    // Stands outside the handler because C++ does not allow co_await in one. When the object is
    // empty, body is still as it was created and the answer carries no content.
    if (failure && !co_await empty_object_refused_range(client, bucket, key, failure)) throw_fetch_failure(failure, sent);
  } else {
    body = co_await fetch(client, std::move(request), static_cast<std::size_t>(cap), false);
  }
  const auto stated = header_int(body.response, "content-length");
  // The stated length is not checked for a head: a server that ignores Range states the whole
  // size, though get_body has already cut the bytes.
  if (body.over || (!head_only && stated && *stated > static_cast<std::int64_t>(kPreviewSizeLimit)))
    throw UserError(too_large_sentence());
  PreviewBytes preview{std::move(body.bytes), PreviewCompression::none};
  // Only a read without max_bytes is unpacked; a head may end in the middle of a compressed
  // stream.
  if (!max_bytes) {
    auto expanded = decompress_preview_bytes(std::move(preview.bytes));
    if (auto* sentence = std::get_if<std::string>(&expanded)) throw UserError(std::move(*sentence));
    preview = std::move(std::get<PreviewBytes>(expanded));
  }
  Json::binary_t answer;
  answer.reserve(preview.bytes.size() + 1);
  // The answer starts with one byte for the compression, and the content follows, so the page has
  // to take that byte off first. The enum's numeric values are thereby part of the format.
  answer.push_back(static_cast<std::uint8_t>(preview.compression));
  answer.insert(answer.end(), preview.bytes.begin(), preview.bytes.end());
  co_return Json::binary(std::move(answer));
}

std::string attachment_disposition(std::string_view file_name) {
  std::string quoted;
  for (char c : file_name) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    // A line break would end the header line, so it becomes a space in the quoted name. filename*
    // is built from the unchanged name, percent-encoded, and can carry characters outside ASCII.
    if (c == '\r' || c == '\n') c = ' ';
    quoted.push_back(c);
  }
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", quoted, percent_encode(file_name));
}

Task<Json> get_signed_url(std::string profile, std::string bucket, std::string key, std::uint64_t expires_in) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  // The value is capped before the cast, since a number above the signed range would turn negative
  // and pass the check for the longest lifetime.
  const std::chrono::seconds lifetime =
      expires_in == 0 ? kDefaultLinkLifetime : std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(expires_in, 1ull << 40)));
  if (lifetime > kLongestLinkLifetime) {
    throw UserError(fmt::format(fmt::runtime(texts::kPresignConfigFailed), texts::kPresignTooLong));
  }
  aws::RestRequest request = object_request("GET", bucket, key);
  // Added before signing, because the signature covers the query. S3 sends this text back as the
  // Content-Disposition header, so the browser saves the object under its file name.
  request.query.emplace_back("response-content-disposition", attachment_disposition(file_name_of(key)));
  std::string url;
  try {
    url = co_await client.presign(std::move(request), lifetime);
  } catch (...) {
    throw UserError(failed(texts::kPresignFailed, std::current_exception()));
  }
  co_return Json(std::move(url));
}

}  // namespace calderix::s3
