// The S3 browser commands as the pages call them: each reads its arguments record and runs
// the command of s3_listing.hpp, s3_objects.hpp or s3_operations.hpp.
#include <map>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/text/base64.hpp"
#include "dispatch/module.hpp"
#include "s3/mappings/mapping_commands.hpp"
#include "s3/previews/parquet_preview.hpp"
#include "s3/previews/value_decompress.hpp"
#include "s3/s3_listing.hpp"
#include "s3/s3_objects.hpp"
#include "s3/s3_texts.hpp"
#include "s3/s3_operations.hpp"
#include "s3/transfers/object_transfers.hpp"
#include "s3/transfers/server_copies.hpp"
#include "s3/transfers/transfer_commands.hpp"
#include "shell/page_work.hpp"

namespace calderix::s3 {
namespace {

using dispatch::CommandContext;

// The records below are plain data, some of them shared by several commands that take the same
// arguments. Which keys a page has to send is laid down by the CALDERIX_RECORD entries further
// down, so a new member needs a place there as well.
struct PrefixArgs {
  std::string profile;
  std::string bucket;
  std::string prefix;
};

struct LevelArgs {
  std::string profile;
  std::string bucket;
  std::string prefix;
  std::optional<std::string> continuationToken;
};

struct RecursiveArgs {
  std::string profile;
  std::string bucket;
  std::string prefix;
  std::optional<std::string> continuationToken;
  // Widened to 64 bits in list_objects_recursive; when absent, the request carries no limit of its
  // own.
  std::optional<std::int32_t> maxKeys;
};

struct SearchArgs {
  std::string profile;
  std::string bucket;
  std::string query;
  std::optional<bool> glob;
};

struct ProfileArgs {
  std::string profile;
};

// Shared by head_object, stat_object, get_file_content and delete_object, which need no more than
// the place of one object.
struct ObjectArgs {
  std::string profile;
  std::string bucket;
  std::string key;
};

struct PreviewArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  // Three cases with different answers: absent reads the whole object and unpacks a compressed
  // one, 0 reads the whole object and leaves it as stored, and a positive number reads at most
  // that many bytes from the start, also as stored.
  std::optional<std::uint64_t> maxBytes;
};

struct SignedUrlArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  // In seconds. The record requires the key, so a page that wants the default lifetime sends 0.
  std::uint64_t expiresIn = 0;
};

struct BucketArgs {
  std::string profile;
  std::string bucket;
};

struct FolderArgs {
  std::string profile;
  std::string bucket;
  std::string folderPath;
};

// Both keys lie in the same bucket; CopyFileArgs is the record for a copy that names two buckets.
struct CopyArgs {
  std::string profile;
  std::string bucket;
  std::string sourceKey;
  std::string destKey;
  // Passed on as an optional, so copy_object can tell absent metadata from an empty map.
  std::optional<std::map<std::string, std::string>> metadata;
};

struct RenameArgs {
  std::string profile;
  std::string bucket;
  std::string oldKey;
  std::string newKey;
};

struct OpenPreviewArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  // Comes from the page, which can therefore cancel an open that has not answered yet by sending
  // the same id in CancelPreviewArgs.
  std::string requestId;
  std::optional<std::uint64_t> limitBytes;  // the page's setting; the default limit when absent or 0
};

struct CancelPreviewArgs {
  std::string requestId;
};

struct QueryPreviewArgs {
  std::string sessionId;
  ParquetQuery query;
};

struct DiscoverKeysArgs {
  std::string sessionId;
  std::string source;
  std::vector<std::string> path;
};

struct SessionArgs {
  std::string sessionId;
};

// One profile serves both ends of the copy, so it needs access to the source and the destination
// bucket.
struct CopyFileArgs {
  std::string jobId;
  std::string profile;
  std::string sourceBucket;
  std::string sourceKey;
  std::string destBucket;
  std::string destKey;
};

struct CopyFolderArgs {
  std::string jobId;
  std::string profile;
  std::string sourceBucket;
  std::string sourcePrefix;
  std::string destBucket;
  std::string destPrefix;
};

struct DecompressArgs {
  std::string data;
  std::optional<std::string> format;
};

struct DownloadArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  std::string path;
};

// The bytes of an upload come as a list of numbers (`body`) or, far smaller on the wire and
// quicker to read, as Base64 text (`bodyBase64`).
struct UploadFileArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  // Left empty when bodyBase64 carries the bytes; upload_body refuses a request that fills both.
  std::vector<std::uint8_t> body;
  std::optional<std::string> bodyBase64;
  std::string contentType;
};

struct CreateMultipartArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  std::string contentType;
};

struct UploadPartArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  std::string uploadId;
  // S3 numbers parts from 1, so the 0 is just a starting value that the required key replaces.
  std::int32_t partNumber = 0;
  std::vector<std::uint8_t> body;
  std::optional<std::string> bodyBase64;
};

struct CompleteMultipartArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  std::string uploadId;
  // S3 puts the object together from this list, which names each uploaded part by its number and
  // the ETag S3 returned for it.
  std::vector<CompletedPart> parts;
};

// S3 addresses a multipart upload by bucket, key and upload id together, so the id alone would not
// be enough to abort one.
struct UploadIdArgs {
  std::string profile;
  std::string bucket;
  std::string key;
  std::string uploadId;
};

}  // namespace
}  // namespace calderix::s3

// Each entry ties a key the page sends to the member that holds it. Here optional goes with the
// std::optional members and defaulted with the two body lists, so a page may leave those out. A
// key spelled differently on the page would not reach its member. The entries stand at global
// scope with full names, between the records and the handlers that take them.
CALDERIX_RECORD(calderix::s3::OpenPreviewArgs, "OpenPreviewArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("requestId", &A::requestId),
                optional("limitBytes", &A::limitBytes));
CALDERIX_RECORD(calderix::s3::CancelPreviewArgs, "CancelPreviewArgs", false, required("requestId", &A::requestId));
CALDERIX_RECORD(calderix::s3::QueryPreviewArgs, "QueryPreviewArgs", false, required("sessionId", &A::sessionId),
                required("query", &A::query));
CALDERIX_RECORD(calderix::s3::DiscoverKeysArgs, "DiscoverKeysArgs", false, required("sessionId", &A::sessionId),
                required("source", &A::source), required("path", &A::path));
// Its keys are in snake_case, unlike those of the other records here. The entry comes ahead of
// CompleteMultipartArgs, whose parts are a list of this type.
CALDERIX_RECORD(calderix::s3::CompletedPart, "CompletedPart", true, required("e_tag", &A::e_tag),
                required("part_number", &A::part_number));
CALDERIX_RECORD(calderix::s3::CopyFileArgs, "CopyFileArgs", false, required("jobId", &A::jobId),
                required("profile", &A::profile), required("sourceBucket", &A::sourceBucket),
                required("sourceKey", &A::sourceKey), required("destBucket", &A::destBucket),
                required("destKey", &A::destKey));
CALDERIX_RECORD(calderix::s3::CopyFolderArgs, "CopyFolderArgs", false, required("jobId", &A::jobId),
                required("profile", &A::profile), required("sourceBucket", &A::sourceBucket),
                required("sourcePrefix", &A::sourcePrefix), required("destBucket", &A::destBucket),
                required("destPrefix", &A::destPrefix));
CALDERIX_RECORD(calderix::s3::DecompressArgs, "DecompressArgs", false, required("data", &A::data),
                optional("format", &A::format));
CALDERIX_RECORD(calderix::s3::DownloadArgs, "DownloadArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("path", &A::path));
// body is defaulted rather than required so that a page sending Base64 can leave the list out.
// With both forms missing the body is empty, which upload_body accepts.
CALDERIX_RECORD(calderix::s3::UploadFileArgs, "UploadFileArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), defaulted("body", &A::body),
                optional("bodyBase64", &A::bodyBase64), required("contentType", &A::contentType));
CALDERIX_RECORD(calderix::s3::CreateMultipartArgs, "CreateMultipartArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("contentType", &A::contentType));
CALDERIX_RECORD(calderix::s3::UploadPartArgs, "UploadPartArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("uploadId", &A::uploadId),
                required("partNumber", &A::partNumber), defaulted("body", &A::body),
                optional("bodyBase64", &A::bodyBase64));
CALDERIX_RECORD(calderix::s3::CompleteMultipartArgs, "CompleteMultipartArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("uploadId", &A::uploadId),
                required("parts", &A::parts));
CALDERIX_RECORD(calderix::s3::UploadIdArgs, "UploadIdArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("uploadId", &A::uploadId));
CALDERIX_RECORD(calderix::s3::SessionArgs, "SessionArgs", false, required("sessionId", &A::sessionId));
CALDERIX_RECORD(calderix::s3::PrefixArgs, "PrefixArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("prefix", &A::prefix));
CALDERIX_RECORD(calderix::s3::LevelArgs, "LevelArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("prefix", &A::prefix),
                optional("continuationToken", &A::continuationToken));
CALDERIX_RECORD(calderix::s3::RecursiveArgs, "RecursiveArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("prefix", &A::prefix),
                optional("continuationToken", &A::continuationToken), optional("maxKeys", &A::maxKeys));
CALDERIX_RECORD(calderix::s3::SearchArgs, "SearchArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("query", &A::query), optional("glob", &A::glob));
CALDERIX_RECORD(calderix::s3::ProfileArgs, "ProfileArgs", false, required("profile", &A::profile));
CALDERIX_RECORD(calderix::s3::ObjectArgs, "ObjectArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key));
CALDERIX_RECORD(calderix::s3::PreviewArgs, "PreviewArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), optional("maxBytes", &A::maxBytes));
CALDERIX_RECORD(calderix::s3::SignedUrlArgs, "SignedUrlArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("key", &A::key), required("expiresIn", &A::expiresIn));
CALDERIX_RECORD(calderix::s3::BucketArgs, "BucketArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket));
CALDERIX_RECORD(calderix::s3::FolderArgs, "FolderArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("folderPath", &A::folderPath));
CALDERIX_RECORD(calderix::s3::CopyArgs, "CopyArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("sourceKey", &A::sourceKey), required("destKey", &A::destKey),
                optional("metadata", &A::metadata));
CALDERIX_RECORD(calderix::s3::RenameArgs, "RenameArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("oldKey", &A::oldKey), required("newKey", &A::newKey));

namespace calderix::s3 {
namespace {

// A plain function, not a coroutine: list_objects takes its arguments by value, so the task it
// returns holds its own copies and does not depend on a staying alive. The next three handlers
// work the same way.
Task<Json> list_level(const LevelArgs& a, CommandContext&) {
  return list_objects(a.profile, a.bucket, a.prefix, a.continuationToken);
}

Task<Json> list_recursive(const RecursiveArgs& a, CommandContext&) {
  return list_objects_recursive(a.profile, a.bucket, a.prefix, a.continuationToken, a.maxKeys);
}

Task<Json> search(const SearchArgs& a, CommandContext&) {
  return search_objects(a.profile, a.bucket, a.query, a.glob.value_or(false));
}

Task<Json> folder_size(const PrefixArgs& a, CommandContext&) {
  return calculate_folder_size(a.profile, a.bucket, a.prefix);
}

// The one listing command with shared state: the per-profile clients come from ctx, and the task
// refers to that state while it runs.
Task<Json> profile_buckets(const ProfileArgs& a, CommandContext& ctx) {
  return list_aws_profile_buckets(ctx.state<aws::AwsProfileClientState>(), a.profile);
}

// Three readings of one key: head_object gives the user metadata and the modification date,
// stat_object the listing entry or null for a missing object, and get_file_content the text.
Task<Json> head(const ObjectArgs& a, CommandContext&) { return head_object(a.profile, a.bucket, a.key); }
Task<Json> stat(const ObjectArgs& a, CommandContext&) { return stat_object(a.profile, a.bucket, a.key); }
Task<Json> content(const ObjectArgs& a, CommandContext&) { return get_file_content(a.profile, a.bucket, a.key); }

Task<Json> preview(const PreviewArgs& a, CommandContext&) {
  return get_file_preview(a.profile, a.bucket, a.key, a.maxBytes);
}

Task<Json> signed_url(const SignedUrlArgs& a, CommandContext&) {
  return get_signed_url(a.profile, a.bucket, a.key, a.expiresIn);
}

Task<bool> make_bucket(const BucketArgs& a, CommandContext&) { return create_bucket(a.profile, a.bucket); }
Task<bool> remove_bucket(const BucketArgs& a, CommandContext&) { return delete_bucket(a.profile, a.bucket); }
Task<bool> make_folder(const FolderArgs& a, CommandContext&) {
  return create_folder(a.profile, a.bucket, a.folderPath);
}
Task<bool> remove_object(const ObjectArgs& a, CommandContext&) { return delete_object(a.profile, a.bucket, a.key); }
Task<bool> copy(const CopyArgs& a, CommandContext&) {
  return copy_object(a.profile, a.bucket, a.sourceKey, a.destKey, a.metadata);
}
Task<bool> rename(const RenameArgs& a, CommandContext&) {
  return rename_object(a.profile, a.bucket, a.oldKey, a.newKey);
}
Task<bool> empty_trash(const BucketArgs& a, CommandContext&) { return delete_trash_folder(a.profile, a.bucket); }

// Opening, querying and discovering keys get the same three things: the shell, the pool for
// blocking work and the session store. They share one store, so a session id means the same to
// each of them.
PreviewDeps preview_deps(CommandContext& ctx) {
  return {ctx.shell(), ctx.runtime().blocking_pool(), ctx.state<ParquetSessionStore>("store")};
}

// An open belongs to the page that asked for it: it is abandoned when that page goes, when the
// page closes the viewer (cancel_parquet_preview) and when the program ends.
Task<Json> open_preview(const OpenPreviewArgs& a, CommandContext& ctx) {
  // Unlike the handlers that just return a task, this is a coroutine. Its parameters are
  // references used across suspension, so a and ctx must live until the task ends; Ending below
  // also keeps a reference to a.requestId.
  ParquetSessionStore& store = ctx.state<ParquetSessionStore>("store");
  ParquetLimits limits;
  // An explicit 0 is treated like an absent limit, and the default of ParquetLimits stays.
  if (a.limitBytes && *a.limitBytes > 0) limits.bytes = *a.limitBytes;
  // From here on cancel_parquet_preview can find this open by its request id. The page's clean-up
  // and the open itself are handed the same flag.
  auto cancel = store.begin_open(a.requestId);
  PageWork& work = ctx.shell().page_work();
  // The callback only sets the flag; the open has to notice it. The capture is by value, so the
  // callback does not reach into this coroutine's frame. The returned key is needed to take the
  // callback back.
  const std::uint64_t page_key = ctx.own_by_page([cancel] { cancel->store(true); });
  // Undoes both registrations however the coroutine ends, with an answer or an exception. It is
  // declared after cancel and so destroyed before it, which keeps the flag reference valid in the
  // destructor.
  struct Ending {
    ParquetSessionStore& store;
    PageWork& work;
    std::uint64_t key;
    const std::string& id;
    const ParquetSessionStore::CancelFlag& flag;
    ~Ending() {
      work.forget(key);
      store.end_open(id, flag);
    }
  } ending{store, work, page_key, a.requestId, cancel};
  // Awaited here rather than returned as a task: ending must stay alive until the preview is open
  // or has failed. Otherwise the registrations would be gone while the work still runs, and
  // neither the page nor a cancel could reach it.
  co_return co_await open_parquet_preview(preview_deps(ctx), a.profile, a.bucket, a.key, a.requestId, limits, cancel);
}
// Answers at once without a task. The open it stops still ends in open_preview, whose Ending then
// clears the registrations.
bool cancel_preview(const CancelPreviewArgs& a, CommandContext& ctx) {
  return ctx.state<ParquetSessionStore>("store").cancel_open(a.requestId);
}
Task<Json> query_preview(const QueryPreviewArgs& a, CommandContext& ctx) {
  return query_parquet_preview(preview_deps(ctx), a.sessionId, a.query);
}
Task<Json> discover_keys(const DiscoverKeysArgs& a, CommandContext& ctx) {
  return discover_parquet_json_keys(preview_deps(ctx), a.sessionId, a.source, a.path);
}
bool close_preview(const SessionArgs& a, CommandContext& ctx) {
  return ctx.state<ParquetSessionStore>("store").close(a.sessionId);
}

Task<bool> copy_file(const CopyFileArgs& a, CommandContext& ctx) {
  return copy_object_file(ctx.shell(), a.jobId, a.profile, a.sourceBucket, a.sourceKey, a.destBucket, a.destKey);
}
Task<bool> copy_folder(const CopyFolderArgs& a, CommandContext& ctx) {
  return copy_objects_folder(ctx.shell(), a.jobId, a.profile, a.sourceBucket, a.sourcePrefix, a.destBucket,
                             a.destPrefix);
}

Task<Json> decompress(const DecompressArgs& a, CommandContext& ctx) {
  return decompress_bytes(ctx.runtime().blocking_pool(), a.data, a.format);
}

Task<void> download(const DownloadArgs& a, CommandContext&) {
  return download_file_to_path(a.profile, a.bucket, a.key, a.path);
}
// The upload's bytes from whichever form the page sent them in.
std::string upload_body(const std::vector<std::uint8_t>& listed, const std::optional<std::string>& base64) {
  // Without Base64 the list is the body, even when it is empty, so an empty object can be
  // uploaded. Example: [72, 105] becomes "Hi".
  if (!base64) return std::string(listed.begin(), listed.end());
  // The two forms could disagree, so the request is refused rather than one of them picked.
  if (!listed.empty()) throw UserError(texts::kBodyTwice);
  // Text that does not decode strictly is refused as a whole, so nothing half-decoded is sent to
  // S3.
  std::optional<std::string> bytes = decode_base64_strict(*base64);
  if (!bytes) throw UserError(texts::kBadBodyBase64);
  return std::move(*bytes);
}

// upload_body runs before upload_file is called, so a malformed body throws straight out of the
// handler and no upload is started. put_part behaves the same way.
Task<bool> upload(const UploadFileArgs& a, CommandContext&) {
  return upload_file(a.profile, a.bucket, a.key, upload_body(a.body, a.bodyBase64), a.contentType);
}
Task<std::string> create_multipart(const CreateMultipartArgs& a, CommandContext&) {
  return create_multipart_upload(a.profile, a.bucket, a.key, a.contentType);
}
Task<std::string> put_part(const UploadPartArgs& a, CommandContext&) {
  return upload_part(a.profile, a.bucket, a.key, a.uploadId, a.partNumber, upload_body(a.body, a.bodyBase64));
}
Task<bool> complete_multipart(const CompleteMultipartArgs& a, CommandContext&) {
  return complete_multipart_upload(a.profile, a.bucket, a.key, a.uploadId, a.parts);
}
Task<bool> abort_multipart(const UploadIdArgs& a, CommandContext&) {
  return abort_multipart_upload(a.profile, a.bucket, a.key, a.uploadId);
}

}  // namespace

// The strings are what the pages call, and many differ from the handler's own name: a handler can
// be renamed freely, but a changed string breaks its callers. A new command needs its record entry
// above, a handler and a line here.
void register_module(dispatch::Module& module) {
  module.add("decompress_bytes", &decompress);
  module.add("copy_object_file", &copy_file);
  module.add("copy_objects_folder", &copy_folder);
  module.add("download_file_to_path", &download);
  module.add("upload_file", &upload);
  module.add("create_multipart_upload", &create_multipart);
  module.add("upload_part", &put_part);
  module.add("complete_multipart_upload", &complete_multipart);
  module.add("abort_multipart_upload", &abort_multipart);
  // The preview handlers take this store from ctx, so it has to be in place before one of them
  // runs.
  module.emplace_state<ParquetSessionStore>();
  module.add("open_parquet_preview", &open_preview);
  module.add("query_parquet_preview", &query_preview);
  module.add("discover_parquet_json_keys", &discover_keys);
  module.add("close_parquet_preview", &close_preview);
  module.add("cancel_parquet_preview", &cancel_preview);
  module.add("list_objects", &list_level);
  module.add("list_objects_recursive", &list_recursive);
  module.add("search_objects", &search);
  module.add("calculate_folder_size", &folder_size);
  module.add("list_aws_profile_buckets", &profile_buckets);
  module.add("head_object", &head);
  module.add("stat_object", &stat);
  module.add("get_file_content", &content);
  module.add("get_file_preview", &preview);
  module.add("get_signed_url", &signed_url);
  module.add("create_bucket", &make_bucket);
  module.add("delete_bucket", &remove_bucket);
  module.add("create_folder", &make_folder);
  module.add("delete_object", &remove_object);
  module.add("copy_object", &copy);
  module.add("rename_object", &rename);
  module.add("delete_trash_folder", &empty_trash);
  register_transfer_commands(module);
  register_mapping_commands(module);
}

}  // namespace calderix::s3
