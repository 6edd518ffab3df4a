#include "s3/s3_requests.hpp"

#include <pugixml.hpp>

#include <fmt/format.h>

#include <charconv>

#include "aws/aws_error.hpp"
#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "s3/s3_texts.hpp"

namespace calderix::s3 {

namespace {

std::optional<std::string> child_text(const pugi::xml_node& node, const char* name) {
  pugi::xml_node child = node.child(name);
  if (!child) return std::nullopt;
  return std::string(child.text().get());
}

std::optional<std::int64_t> child_int(const pugi::xml_node& node, const char* name) {
  auto text = child_text(node, name);
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// S3's URL encoding of listed keys: percent escapes, and "+" for a space.
std::string url_decoded(std::string_view text) {
  std::string plus_free(text);
  for (char& c : plus_free) {
    if (c == '+') c = ' ';
  }
  return percent_decode(plus_free);
}

}  // namespace

ListPage parse_list_page(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) {
    throw aws::AwsError(aws::AwsErrorKind::Response, "the listing is not a readable XML document");
  }
  pugi::xml_node root = doc.document_element();
  const bool encoded = child_text(root, "EncodingType").value_or("") == "url";
  auto decoded = [encoded](std::optional<std::string> text) {
    if (encoded && text) text = url_decoded(*text);
    return text;
  };
  ListPage page;
  for (pugi::xml_node c : root.children("Contents")) {
    ListedObject object;
    object.key = decoded(child_text(c, "Key"));
    object.size = child_int(c, "Size");
    if (auto date = child_text(c, "LastModified")) object.last_modified_ms = parse_iso8601_ms(*date);
    object.storage_class = child_text(c, "StorageClass");
    page.contents.push_back(std::move(object));
  }
  for (pugi::xml_node p : root.children("CommonPrefixes")) {
    if (auto prefix = decoded(child_text(p, "Prefix"))) page.common_prefixes.push_back(std::move(*prefix));
  }
  page.truncated = child_text(root, "IsTruncated").value_or("false") == "true";
  page.next_token = child_text(root, "NextContinuationToken");
  if (page.next_token && page.next_token->empty()) page.next_token.reset();
  return page;
}

Task<ListPage> list_page(const aws::ServiceClient& client, const ListRequest& request) {
  aws::RestRequest r;
  r.bucket = request.bucket;
  r.path = "/";
  r.query.emplace_back("list-type", "2");
  if (request.token) r.query.emplace_back("continuation-token", *request.token);
  if (request.delimiter) r.query.emplace_back("delimiter", *request.delimiter);
  r.query.emplace_back("encoding-type", "url");
  if (request.max_keys) r.query.emplace_back("max-keys", std::to_string(*request.max_keys));
  if (request.prefix) r.query.emplace_back("prefix", *request.prefix);
  aws::RestResponse response = co_await client.send(std::move(r));
  co_return parse_list_page(response.body);
}

bool is_bucket_name_length(std::string_view name) { return name.size() >= 3 && name.size() <= 63; }

Task<BucketNames> list_bucket_names(const aws::ServiceClient& client) {
  aws::RestRequest request;
  aws::RestResponse response = co_await client.send(std::move(request));
  pugi::xml_document doc;
  if (!doc.load_buffer(response.body.data(), response.body.size())) {
    throw aws::AwsError(aws::AwsErrorKind::Response, "the bucket list is not a readable XML document");
  }
  BucketNames out;
  for (pugi::xml_node b : doc.document_element().child("Buckets").children("Bucket")) {
    auto name = child_text(b, "Name");
    if (name && is_bucket_name_length(*name)) {
      out.names.push_back(std::move(*name));
    } else {
      ++out.refused;
    }
  }
  co_return out;
}

void TokenGuard::check(const std::string& token, std::uint64_t keys_so_far) {
  if (!seen_.insert(token).second) {
    throw ListingCut(ListingCut::Reason::repeated_token, keys_so_far,
                     fmt::format(fmt::runtime(texts::kRepeatedToken), keys_so_far));
  }
}

Task<void> list_all(const aws::ServiceClient& client, ListRequest request,
                    const std::function<bool(const ListPage&)>& on_page, ListBounds bounds) {
  const auto started = std::chrono::steady_clock::now();
  TokenGuard guard;
  if (request.token) guard.check(*request.token, 0);
  std::uint64_t keys = 0;
  for (;;) {
    ListPage page = co_await list_page(client, request);
    keys += page.contents.size() + page.common_prefixes.size();
    if (!on_page(page)) co_return;
    // A page that says it is cut but names no next page cannot be followed: the listing is not whole.
    if (!page.truncated) co_return;
    if (!page.next_token) {
      throw ListingCut(ListingCut::Reason::repeated_token, keys,
                       fmt::format(fmt::runtime(texts::kNoNextToken), keys));
    }
    guard.check(*page.next_token, keys);
    if (bounds.max_keys && keys >= bounds.max_keys) {
      throw ListingCut(ListingCut::Reason::key_bound, keys, fmt::format(fmt::runtime(texts::kKeyBound), keys));
    }
    const auto spent = std::chrono::steady_clock::now() - started;
    if (bounds.max_time.count() && spent >= bounds.max_time) {
      throw ListingCut(ListingCut::Reason::time_bound, keys,
                       fmt::format(fmt::runtime(texts::kTimeBound), keys,
                                   std::chrono::duration_cast<std::chrono::seconds>(bounds.max_time).count()));
    }
    request.token = page.next_token;
  }
}

S3ObjectEntry entry_of(const ListedObject& object) {
  S3ObjectEntry entry;
  entry.key = object.key.value_or("");
  entry.size = object.size.value_or(0);
  entry.last_modified = object.last_modified_ms ? date_text(*object.last_modified_ms) : "Unknown";
  entry.is_folder = !entry.key.empty() && entry.key.back() == '/';
  entry.storage_class = object.storage_class;
  return entry;
}

// The key's slashes stay as they are (as the AWS CLI sends them): S3 reads both forms, while
// S3-compatible servers such as s3rver look for the source under a literal "%2F".
std::string copy_source(std::string_view bucket, std::string_view key) {
  return std::string(bucket) + "/" + percent_encode(key, true);
}

aws::RestRequest object_request(std::string method, std::string bucket, std::string_view key) {
  aws::RestRequest r;
  r.method = std::move(method);
  r.bucket = std::move(bucket);
  r.path = "/" + percent_encode(key, true);
  return r;
}

Task<void> copy_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view source_key,
                       std::string_view dest_key, const std::optional<std::map<std::string, std::string>>& metadata) {
  aws::RestRequest r = object_request("PUT", bucket, dest_key);
  aws::set_header(r.headers, "x-amz-copy-source", copy_source(bucket, source_key));
  if (metadata) {
    aws::set_header(r.headers, "x-amz-metadata-directive", "REPLACE");
    for (const auto& [name, value] : *metadata) aws::set_header(r.headers, "x-amz-meta-" + name, value);
  }
  co_await client.send(std::move(r));
}

Task<void> delete_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view key) {
  co_await client.send(object_request("DELETE", bucket, key));
}

Task<void> put_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                      std::string body) {
  aws::RestRequest r = object_request("PUT", bucket, key);
  r.body = std::move(body);
  co_await client.send(std::move(r));
}

}  // namespace calderix::s3
