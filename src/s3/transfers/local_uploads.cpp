/*
 * Turns dropped local paths into object keys and uploads the files one by one. All paths are first
 * checked for existence on the pool; then each path is expanded into its items just before its own
 * files are sent, so a later folder is listed only after the earlier ones are stored. Each opened
 * file is announced at 0 percent, uploaded, and then reported and logged as completed or failed. A
 * failure is thrown as a UserError, which leaves the objects stored so far in place and the
 * remaining files unsent.
 */
#include "s3/transfers/local_uploads.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "activity/activity_log.hpp"
#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/content_type.hpp"
#include "s3/transfers/file_upload.hpp"
#include "s3/transfers/multipart.hpp"
#include "shell/shell.hpp"

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

std::string slashed(std::string text) {
  for (auto& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Regular files below dir, depth first in the file system's order; unreadable entries and
// symbolic links are passed over.
void walk_files(const fs::path& dir, std::vector<fs::path>& out) {
  // A folder that cannot be opened yields nothing, and an error while advancing ends only this
  // folder's loop; files already collected stay in out. Since links are judged by their own
  // status, the recursion cannot run in a circle through them.
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind_error;
    const fs::file_status status = it->symlink_status(kind_error);
    if (kind_error) continue;
    if (fs::is_regular_file(status)) out.push_back(it->path());
    else if (fs::is_directory(status)) walk_files(it->path(), out);
  }
}

void emit_upload_progress(Shell& shell, const std::string& key, int progress, const char* status, std::uint64_t size) {
  shell.emit("upload-progress", Json{{"fileName", key}, {"progress", progress}, {"status", status}, {"size", size}});
}

}  // namespace

std::vector<UploadItem> upload_items(const std::string& prefix, const std::string& path, const std::string& name_as) {
  std::vector<UploadItem> items;
  std::error_code ec;
  // This status follows symbolic links, so a dropped link counts as the file or folder it points
  // to, unlike links met during the walk below.
  const fs::file_status status = fs::status(path, ec);
  if (ec) return items;
  const fs::path dropped(path);
  if (fs::is_regular_file(status)) {
    std::string name = name_as.empty() ? dropped.filename().string() : name_as;
    if (name.empty() || !is_valid_utf8(name)) name = "unknown";
    items.push_back({path, prefix + name});
  } else if (fs::is_directory(status)) {
    fs::path folder = dropped;
    if (!folder.has_filename()) folder = folder.parent_path();  // "photos/" names photos
    std::vector<fs::path> files;
    walk_files(folder, files);
    // Keys are taken relative to the folder's parent so that they keep the folder's name: for
    // /home/me/photos the file a/b.jpg gives photos/a/b.jpg. With name_as "pics" the path is taken
    // relative to the folder itself and becomes pics/a/b.jpg.
    const fs::path base = folder.parent_path();
    for (const auto& file : files) {
      std::string relative = file.lexically_relative(base).string();
      if (relative.empty() || !is_valid_utf8(relative)) continue;  // a key must be text
      if (!name_as.empty()) relative = name_as + "/" + file.lexically_relative(folder).string();
      items.push_back({file.string(), prefix + slashed(relative)});
    }
  }
  return items;
}

Task<void> upload_paths(Shell& shell, asio::thread_pool& pool, LocalUpload u) {
  aws::ServiceClient client = co_await aws::s3_client(u.profile);
  // Holds u by reference, which works because u is a parameter of this coroutine and lives in its
  // frame as long as the lambda does.
  auto record = [&u](const std::string& key, bool ok, std::optional<std::string> error, std::uint64_t size) {
    activity::record_activity_log_entry(u.account_id, u.provider, u.bucket, "upload", std::nullopt, key, ok ? "success" : "failed",
                              std::move(error), static_cast<std::int64_t>(size), u.enable_activity_log);
  };
  // Names are matched to paths by index further down, so a list of another length would read past
  // its end or shift names.
  if (!u.names.empty() && u.names.size() != u.paths.size()) throw UserError("Each dropped path needs one name.");
  // A dropped path that is gone by now refuses the drop before anything is sent: skipping it
  // would report the drop as done.
  auto missing = [paths = u.paths]() -> std::optional<std::string> {
    for (const auto& path : paths) {
      std::error_code ec;
      const fs::file_status status = fs::status(path, ec);
      // An error counts like a missing path, so one that cannot be examined also refuses the drop,
      // and the first such path is the one named.
      if (ec || status.type() == fs::file_type::not_found) return path;
    }
    return std::nullopt;
  };
  if (auto gone = co_await run_blocking(pool, std::move(missing))) {
    throw UserError(fmt::format(fmt::runtime(texts::kDroppedPathMissing), *gone));
  }
  for (std::size_t i = 0; i < u.paths.size(); ++i) {
    const std::string& path = u.paths[i];
    const std::string prefix = u.prefix;
    const std::string name = u.names.empty() ? std::string() : u.names[i];
    auto list = [prefix, path, name] { return upload_items(prefix, path, name); };
    std::vector<UploadItem> items = co_await run_blocking(pool, std::move(list));
    for (const UploadItem& item : items) {
      std::shared_ptr<OpenFile> file;
      std::string read_error;
      try {
        file = std::make_shared<OpenFile>(item.path);
      } catch (const std::system_error& e) {
        read_error = e.code().message();
      }
      // file is null exactly when opening threw, and read_error then holds the system's reason.
      if (!file) throw UserError(fmt::format("Failed to read file {}: {}", item.path, read_error));
      // Taken from the opened file and used for the events, the upload and the log alike, so all
      // of them give the same number.
      const std::uint64_t size = file->size();
      emit_upload_progress(shell, item.key, 0, "uploading", size);
      std::exception_ptr failure =
          co_await capture(put_local_file(client, u.bucket, item.key, guess_content_type(item.key), file, size));
      // The event and the log entry come before the throw, because nothing after it runs for this
      // file or any later one.
      if (failure) {
        emit_upload_progress(shell, item.key, 0, "error", size);
        const std::string why =
            transfer_failed(fmt::format("Failed to upload {}", item.key), "upload " + item.key, failure);
        record(item.key, false, why, size);
        throw UserError(why);
      }
      emit_upload_progress(shell, item.key, 100, "completed", size);
      record(item.key, true, std::nullopt, size);
    }
  }
}

}  // namespace calderix::s3
