/*
 * Binds the transfer commands to the functions that do the work. Each command has an argument
 * struct, a record that ties its members to names, and a small handler that repacks the arguments
 * and adds the shell or blocking pool from the context. The handlers hold no transfer logic;
 * limits and error sentences come from the functions they call. The registration at the end is
 * what makes these file-local handlers reachable under their command names.
 */
#include "s3/transfers/transfer_commands.hpp"

#include "dispatch/module.hpp"
#include "s3/transfers/folder_sync.hpp"
#include "s3/transfers/import_sources.hpp"
#include "s3/transfers/local_uploads.hpp"
#include "s3/transfers/object_archives.hpp"
#include "s3/transfers/stream_transfer.hpp"
#include "s3/transfers/text_files.hpp"

namespace calderix::s3 {
namespace {

using dispatch::CommandContext;

// Source members come first, then destination members, in the order of StreamTransfer, to which
// the handler passes them by position.
struct StreamTransferArgs {
  std::string jobId;
  std::string sProfile;
  std::string sBucket;
  std::string sKey;
  std::string dProfile;
  std::string dBucket;
  std::string dKey;
};

// Same shape as the single-object arguments, with a prefix in place of each key.
struct StreamFolderArgs {
  std::string jobId;
  std::string sProfile;
  std::string sBucket;
  std::string sPrefix;
  std::string dProfile;
  std::string dBucket;
  std::string dPrefix;
};

// Names may be absent, and the handler then passes an empty list, so upload_paths cannot tell "no
// names given" from "an empty list given".
struct UploadPathsArgs {
  std::string accountId;
  std::string provider;
  std::string profile;
  std::string bucket;
  std::string prefix;
  std::vector<std::string> paths;
  bool enableActivityLog = false;
  std::optional<std::vector<std::string>> names;
};

struct CompressArgs {
  std::string bucket;
  std::vector<std::string> keys;
  std::string prefix;
  std::string format;
  std::string profile;
};

// The defaults only keep the two members initialised; the record below marks both direction and
// mirrorSync as required.
struct SyncArgs {
  std::string profile;
  std::string bucket;
  std::string localPath;
  std::string remotePath;
  SyncDirection direction = SyncDirection::Up;
  bool mirrorSync = false;
};

// A missing extension is not an error: export_text_file turns it into "csv" and uses that for the
// filter and the fallback name.
struct ExportArgs {
  std::string fileName;
  std::string contents;
  std::optional<std::string> extension;
};

// Both members may be absent: the extension then becomes "csv", and remember counts as false, so
// no path is stored unless the caller asks for it.
struct ImportArgs {
  std::optional<std::string> extension;
  std::optional<bool> remember;
};

// Shared by the reread and forget commands; the identifier is the sourceId that an import with
// remember set returned.
struct SourceArgs {
  std::string sourceId;
};

}  // namespace
}  // namespace calderix::s3

// The quoted names are separate from the member pointers, so renaming a C++ member leaves the name
// in the string unchanged. A new member needs an entry here as well as in the struct.
CALDERIX_RECORD(calderix::s3::CompressArgs, "CompressArgs", false, required("bucket", &A::bucket),
                required("keys", &A::keys), required("prefix", &A::prefix), required("format", &A::format),
                required("profile", &A::profile));
CALDERIX_RECORD(calderix::s3::SyncArgs, "SyncArgs", false, required("profile", &A::profile),
                required("bucket", &A::bucket), required("localPath", &A::localPath),
                required("remotePath", &A::remotePath), required("direction", &A::direction),
                required("mirrorSync", &A::mirrorSync));
// A result, not an argument type. Its names are in snake_case, unlike the camelCase of the
// argument records, so a reader of the answer must use files_scanned and not filesScanned.
CALDERIX_RECORD(calderix::s3::TransferSummary, "TransferSummary", false, required("files_scanned", &A::files_scanned),
                required("files_transferred", &A::files_transferred),
                required("bytes_transferred", &A::bytes_transferred), required("errors", &A::errors));
CALDERIX_RECORD(calderix::s3::ExportArgs, "ExportArgs", false, required("fileName", &A::fileName),
                required("contents", &A::contents), optional("extension", &A::extension));
CALDERIX_RECORD(calderix::s3::ImportArgs, "ImportArgs", false, optional("extension", &A::extension),
                optional("remember", &A::remember));
CALDERIX_RECORD(calderix::s3::SourceArgs, "SourceArgs", false, required("sourceId", &A::sourceId));
// The two skip_none members depend on the outcome: error is set when a file could not be read,
// sourceId when it was read and remembered. An import without remember that succeeds sets neither.
CALDERIX_RECORD(calderix::s3::ImportedText, "ImportedText", false, required("fileName", &A::fileName),
                required("contents", &A::contents), optional("sourceId", &A::sourceId).skip_none(),
                optional("error", &A::error).skip_none());
CALDERIX_RECORD(calderix::s3::StreamTransferArgs, "StreamTransferArgs", false, required("jobId", &A::jobId),
                required("sProfile", &A::sProfile), required("sBucket", &A::sBucket), required("sKey", &A::sKey),
                required("dProfile", &A::dProfile), required("dBucket", &A::dBucket), required("dKey", &A::dKey));
CALDERIX_RECORD(calderix::s3::StreamFolderArgs, "StreamFolderArgs", false, required("jobId", &A::jobId),
                required("sProfile", &A::sProfile), required("sBucket", &A::sBucket),
                required("sPrefix", &A::sPrefix), required("dProfile", &A::dProfile),
                required("dBucket", &A::dBucket), required("dPrefix", &A::dPrefix));
// Answer of the folder copy: the totals reached after the last object.
CALDERIX_RECORD(calderix::s3::FolderTransferDone, "FolderTransferDone", false, required("objects", &A::objects),
                required("bytes", &A::bytes));
CALDERIX_RECORD(calderix::s3::UploadPathsArgs, "UploadPathsArgs", false, required("accountId", &A::accountId),
                required("provider", &A::provider), required("profile", &A::profile), required("bucket", &A::bucket),
                required("prefix", &A::prefix), required("paths", &A::paths),
                required("enableActivityLog", &A::enableActivityLog), optional("names", &A::names));

namespace calderix::s3 {
namespace {

// The braces fill StreamTransfer by position, and all seven members are strings, so two swapped
// arguments would still compile and copy to the wrong place. The struct is taken by value, so the
// task does not depend on the lifetime of the arguments; the shell is passed by reference and must
// outlive it.
Task<bool> stream_transfer(const StreamTransferArgs& a, CommandContext& ctx) {
  return stream_transfer_object(ctx.shell(), {a.jobId, a.sProfile, a.sBucket, a.sKey, a.dProfile, a.dBucket, a.dKey});
}

// Reuses StreamTransfer for a folder: sPrefix goes into source_key and dPrefix into dest_key,
// which stream_transfer_folder treats as prefixes.
Task<FolderTransferDone> stream_folder(const StreamFolderArgs& a, CommandContext& ctx) {
  return stream_transfer_folder(ctx.shell(),
                                {a.jobId, a.sProfile, a.sBucket, a.sPrefix, a.dProfile, a.dBucket, a.dPrefix});
}

Task<void> upload_dropped(const UploadPathsArgs& a, CommandContext& ctx) {
  return upload_paths(ctx.shell(), ctx.runtime().blocking_pool(),
                      {a.accountId, a.provider, a.profile, a.bucket, a.prefix, a.paths, a.enableActivityLog,
                       a.names.value_or(std::vector<std::string>{})});
}

// Filled by position again, and here the profile comes last, whereas the upload and sync calls
// have it before the bucket.
Task<std::string> compress(const CompressArgs& a, CommandContext& ctx) {
  return compress_objects(ctx.runtime().blocking_pool(), {a.bucket, a.keys, a.prefix, a.format, a.profile});
}

Task<TransferSummary> sync(const SyncArgs& a, CommandContext& ctx) {
  return sync_folder(ctx.runtime().blocking_pool(),
                     {a.profile, a.bucket, a.localPath, a.remotePath, a.direction, a.mirrorSync});
}

// The text is copied into the task's own parameter, and its size is checked there, before the
// dialog opens.
Task<std::optional<std::string>> export_text(const ExportArgs& a, CommandContext& ctx) {
  return export_text_file(ctx.shell(), ctx.runtime().blocking_pool(), a.fileName, a.contents, a.extension);
}

Task<std::vector<ImportedText>> import_text(const ImportArgs& a, CommandContext& ctx) {
  return import_text_file(ctx.shell(), ctx.runtime().blocking_pool(), a.extension, a.remember.value_or(false));
}

Task<std::optional<ImportedText>> reread(const SourceArgs& a, CommandContext& ctx) {
  return reread_import_source(ctx.runtime().blocking_pool(), a.sourceId);
}

// The one handler that returns no task: the store is updated directly on the calling thread, not
// through the blocking pool.
void forget(const SourceArgs& a, CommandContext&) { forget_import_source(import_sources_path(), a.sourceId); }

}  // namespace

// The strings are the command names callers use and differ from the handler names, for example
// "export_text_file" for export_text. A handler can be renamed freely, a string only together with
// its callers.
void register_transfer_commands(dispatch::Module& module) {
  module.add("stream_transfer_object", &stream_transfer);
  module.add("stream_transfer_folder", &stream_folder);
  module.add("upload_paths", &upload_dropped);
  module.add("compress_objects", &compress);
  module.add("sync_folder", &sync);
  module.add("export_text_file", &export_text);
  module.add("import_text_file", &import_text);
  module.add("reread_import_source", &reread);
  module.add("forget_import_source", &forget);
}

}  // namespace calderix::s3
