/*
 * Builds and sends the requests of an S3 multipart upload. The caller drives the order: begin
 * gives the upload id, each part is sent under that id and yields an ETag, and finish lists those
 * ETags with their part numbers, or abort drops the upload. No state is kept here between calls,
 * so the caller holds the id and the parts.
 */
#include "s3/transfers/multipart.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "s3/s3_requests.hpp"

namespace calderix::s3 {

namespace {

// Goes through the input once, so the ampersand of an inserted entity is not escaped again.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

aws::RestRequest multipart_request(std::string method, const std::string& bucket, std::string_view key,
                                   std::initializer_list<std::pair<std::string, std::string>> query) {
  aws::RestRequest r = object_request(std::move(method), bucket, key);
  for (const auto& q : query) r.query.push_back(q);
  return r;
}

}  // namespace

std::uint64_t multipart_part_size(std::uint64_t size) {
  // Adding 9999 rounds the division up: 100,000,000,001 bytes give parts of 10,000,001, where
  // rounding down would leave one byte for part 10,001. Up to 52,428,800,000 bytes the minimum
  // wins.
  return std::max<std::uint64_t>(kMinPartSize, (size + 9999) / 10000);
}

std::string completion_document(const std::vector<CompletedPart>& parts) {
  std::string doc = "<CompleteMultipartUpload xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
  for (const auto& p : parts) {
    // S3 wants the parts in ascending number, and nothing is sorted here, so the caller has to
    // pass them that way. ETags usually include their double quotes, which is why they are
    // escaped.
    doc += fmt::format("<Part><ETag>{}</ETag><PartNumber>{}</PartNumber></Part>", xml_escaped(p.e_tag), p.part_number);
  }
  return doc + "</CompleteMultipartUpload>";
}

std::string upload_id_of(std::string_view answer) {
  pugi::xml_document doc;
  if (!doc.load_buffer(answer.data(), answer.size())) return {};
  // The root is taken whatever its name; a missing child gives a null node, whose text reads as an
  // empty string.
  return doc.document_element().child("UploadId").text().get();
}

Task<std::string> begin_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                                  const std::string& content_type) {
  aws::RestRequest r = multipart_request("POST", bucket, key, {{"uploads", ""}});
  // The type belongs to the start request because S3 fixes the object's metadata there; the parts
  // carry none.
  aws::set_header(r.headers, "content-type", content_type);
  // A second start would leave the first upload behind, unfinished and billed.
  aws::RestResponse response = co_await client.send(std::move(r), {.effects = true});
  co_return upload_id_of(response.body);
}

Task<std::string> send_part(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                            const std::string& upload_id, std::int32_t part_number, std::string body,
                            std::shared_ptr<aws::BodySource> stream) {
  aws::RestRequest r =
      multipart_request("PUT", bucket, key, {{"partNumber", std::to_string(part_number)}, {"uploadId", upload_id}});
  r.body = std::move(body);
  r.stream = std::move(stream);
  // Sent without the effects option, unlike start and completion: a part stored again under the
  // same number replaces the earlier one.
  aws::RestResponse response = co_await client.send(std::move(r));
  const std::string* etag = response.header("etag");
  co_return etag ? *etag : std::string();
}

Task<void> finish_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                            const std::string& upload_id, const std::vector<CompletedPart>& parts) {
  aws::RestRequest r = multipart_request("POST", bucket, key, {{"uploadId", upload_id}});
  r.body = completion_document(parts);
  // A completion that went through ends the upload; sent again it would fail as NoSuchUpload.
  co_await client.send(std::move(r), {.effects = true});
}

Task<void> abort_multipart(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                           const std::string& upload_id) {
  // The uploadId makes this DELETE discard the unfinished upload; without it the same request
  // would delete the object stored at key.
  aws::RestRequest r = multipart_request("DELETE", bucket, key, {{"uploadId", upload_id}});
  co_await client.send(std::move(r));
}

}  // namespace calderix::s3
