#include "s3/s3_operations.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"

namespace calderix::s3 {

namespace {

// Runs one request; its failure becomes the sentence with the short error text.
template <class Awaitable>
Task<void> or_fail(Awaitable request, std::string_view sentence) {
  std::exception_ptr failure;
  try {
    co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(failed(sentence, failure));
}

std::string bucket_configuration(std::string_view region) {
  return fmt::format(
      "<CreateBucketConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
      "<LocationConstraint>{}</LocationConstraint></CreateBucketConfiguration>",
      region);
}

}  // namespace

Task<bool> create_bucket(std::string profile, std::string bucket) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  aws::RestRequest r;
  r.method = "PUT";
  r.bucket = bucket;
  const std::string& region = client.region();
  if (!region.empty() && region != "us-east-1") r.body = bucket_configuration(region);
  co_await or_fail(client.send(std::move(r)), texts::kCreateBucketFailed);
  co_return true;
}

Task<bool> delete_bucket(std::string profile, std::string bucket) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  aws::RestRequest r;
  r.method = "DELETE";
  r.bucket = bucket;
  co_await or_fail(client.send(std::move(r)), texts::kDeleteBucketFailed);
  co_return true;
}

Task<bool> create_folder(std::string profile, std::string bucket, std::string folder_path) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  if (folder_path.empty() || folder_path.back() != '/') folder_path.push_back('/');
  std::string empty;
  co_await or_fail(put_object(client, bucket, folder_path, std::move(empty)), texts::kCreateFolderFailed);
  co_return true;
}

Task<bool> delete_object(std::string profile, std::string bucket, std::string key) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  co_await or_fail(s3::delete_object(client, bucket, key), texts::kDeleteObjectFailed);
  co_return true;
}

Task<bool> copy_object(std::string profile, std::string bucket, std::string source_key, std::string dest_key,
                       std::optional<std::map<std::string, std::string>> metadata) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  co_await or_fail(s3::copy_object(client, bucket, source_key, dest_key, metadata), texts::kCopyFailed);
  co_return true;
}

Task<bool> rename_object(std::string profile, std::string bucket, std::string old_key, std::string new_key) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  co_await or_fail(s3::copy_object(client, bucket, old_key, new_key), texts::kCopyFailed);
  co_await or_fail(s3::delete_object(client, bucket, old_key), texts::kDeleteOldFailed);
  co_return true;
}

Task<bool> delete_trash_folder(std::string profile, std::string bucket) {
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  ListRequest request{.bucket = bucket, .prefix = std::string(kTrashPrefix), .max_keys = 1000};
  std::uint64_t deleted = 0;
  for (;;) {
    ListPage page;
    std::exception_ptr failure;
    try {
      page = co_await list_page(client, request);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(failed(texts::kListTrashFailed, failure));
    for (const auto& object : page.contents) {
      if (!object.key) continue;
      try {
        co_await s3::delete_object(client, bucket, *object.key);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        throw UserError(fmt::format(fmt::runtime(texts::kDeleteTrashObjectFailed), *object.key,
                                    short_error_text(failure)));
      }
      ++deleted;
    }
    if (!page.truncated || !page.next_token) break;
    request.token = page.next_token;
  }
  std::printf("%s\n", fmt::format(fmt::runtime(texts::kTrashDeleted), deleted).c_str());
  std::fflush(stdout);
  co_return true;
}

}  // namespace calderix::s3
