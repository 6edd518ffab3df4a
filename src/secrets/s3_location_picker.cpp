/*
 * Lists one level of a bucket and reshapes the S3 page into the picker's record. The bucket and
 * prefix are first parsed as an S3 URI, and the parsed parts serve for the client, the request and
 * the reply. One call fetches one page; the caller passes the returned token back in to get the
 * next one.
 */
#include "secrets/s3_location_picker.hpp"

#include <chrono>

#include "aws/aws_error.hpp"
#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "records/s3_uri.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_texts.hpp"

namespace calderix::secrets {
namespace picker_detail {

// "2024-01-02T03:04:05Z", with the fraction of a second only when there is one.
std::string picker_time_text(std::int64_t ms) {
  // For example, 1704164645000 ms gives "2024-01-02T03:04:05Z", and 1704164645670 ms gives
  // "2024-01-02T03:04:05.67Z".
  const std::chrono::system_clock::time_point t{std::chrono::milliseconds(ms)};
  if (ms % 1000 == 0) return format_iso8601(t);
  std::string text = format_iso8601(t, true);  // "….678Z"
  // Takes off the "Z" so that the trailing zeros can be stripped. The loop ends within the
  // fraction, since a whole second has already returned and at least one of the three digits is
  // not zero.
  text.pop_back();
  while (text.back() == '0') text.pop_back();
  return text + "Z";
}

}  // namespace picker_detail

std::vector<S3PickerObject> collect_picker_objects(const std::vector<s3::ListedObject>& listed) {
  std::vector<S3PickerObject> out;
  for (const auto& entry : listed) {
    // The emptiness test guards back(), which is undefined on an empty string; an entry whose key
    // is present but empty is kept.
    if (!entry.key || (!entry.key->empty() && entry.key->back() == '/')) continue;
    S3PickerObject object;
    object.key = *entry.key;
    object.size = entry.size.value_or(0);
    if (entry.last_modified_ms) object.last_modified = picker_detail::picker_time_text(*entry.last_modified_ms);
    out.push_back(std::move(object));
  }
  return out;
}

Task<S3PickerPage> s3_uri_picker_browse(std::string profile, std::string bucket, std::string prefix,
                                        std::optional<std::string> continuation_token) {
  const S3Location location = parse_s3_uri("s3://" + bucket + "/" + prefix);
  // An empty prefix is the bucket's root. "logs/2024" is refused, because S3 matches prefixes as
  // plain text and would also match "logs/2024-old/"; "logs/2024/" is accepted.
  if (!location.key.empty() && location.key.back() != '/') throw UserError("Browse a folder prefix ending in '/'.");
  aws::ServiceClient client = co_await s3_client_for_bucket(profile, location.bucket);

  s3::ListRequest request;
  request.bucket = location.bucket;
  request.prefix = location.key;
  // The delimiter makes S3 fold deeper keys into common prefixes: under "logs/", the key
  // "logs/a/b.txt" comes back as the folder "logs/a/", while "logs/c.txt" is listed as an object.
  request.delimiter = "/";
  request.max_keys = 1000;
  request.token = std::move(continuation_token);
  std::optional<s3::ListPage> page;
  std::optional<aws::AwsError> failure;
  try {
    page = co_await s3::list_page(client, request);
  } catch (const aws::AwsError& e) {
    failure = e;
  }
  // Past this line the page is set, so the dereferences below need no check of their own.
  if (failure) throw UserError(secrets_aws_error_text("list the S3 prefix", profile, *failure));

  S3PickerPage out;
  out.bucket = location.bucket;
  out.prefix = location.key;
  out.folders = std::move(page->common_prefixes);
  out.objects = collect_picker_objects(page->contents);
  out.next_token = std::move(page->next_token);
  co_return out;
}

}  // namespace calderix::secrets
