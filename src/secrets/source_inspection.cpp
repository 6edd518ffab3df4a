/*
 * Looks at a candidate file by way of its bytes: these come from disk or from S3, and then both
 * kinds go through the same metadata reader and hash. An S3 source needs a profile and a URI
 * before a client is made; its identity and the bucket's versioning are recorded on the way, and
 * stay empty for a local file.
 */
#include "secrets/source_inspection.hpp"

#include "core/errors.hpp"
#include "core/text/hash.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "records/s3_uri.hpp"
#include "secrets/managed_file_checks.hpp"

namespace calderix::secrets {
namespace {

// A blank text counts as not given: the pages send "" for an empty field.
bool given(const std::optional<std::string>& text) { return text && !trim_whitespace(*text).empty(); }

}  // namespace

std::string read_local_source(const SourceRef& source) {
  if (!given(source.path)) throw UserError("Choose a file.");
  return read_repository_copy(*source.path).bytes;
}

SopsSummary read_source_metadata(const std::string& bytes) {
  // Tested before parsing, so that a binary file gets this sentence instead of one from the
  // metadata reader.
  if (!is_valid_utf8(bytes)) throw UserError("File is not UTF-8 JSON.");
  return parse_sops_metadata(bytes);
}

Task<SourceInspection> secrets_inspect_source(SourceRef source) {
  SourceInspection out;
  std::string bytes;
  if (source.kind == "local") {
    bytes = read_local_source(source);
  } else if (source.kind == "s3") {
    if (!given(source.profile)) throw UserError("Choose a profile.");
    if (!given(source.uri)) throw UserError("Choose an S3 object.");
    S3Location location = parse_s3_object_uri(*source.uri);
    aws::ServiceClient client = co_await s3_client_for_bucket(*source.profile, location.bucket);
    EncryptedObject object =
        co_await read_encrypted_object(client, *source.profile, location.bucket, location.key, std::nullopt, std::nullopt);
    out.object = object.info;
    out.versioning_enabled = co_await bucket_versioning_enabled(client, location.bucket);
    bytes = std::move(object.bytes);
  } else {
    throw UserError("Unknown source.");
  }
  out.summary = read_source_metadata(bytes);
  // Hashes the same bytes the summary was read from, so the two always describe one state of the
  // source.
  out.sha256 = sha256_hex(bytes);
  co_return out;
}

}  // namespace calderix::secrets
