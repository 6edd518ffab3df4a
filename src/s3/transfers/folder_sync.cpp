/*
 * Makes a local folder and an S3 prefix alike in one direction. sync_folder gets the client and
 * the prefix, then hands over to sync_up or sync_down; both index the two sides by the path
 * relative to their root, pick what is missing or different in size, and move it through
 * run_stage. Failed transfers of single objects are gathered in summary.errors and the work goes
 * on, while a failed listing or an unusable root ends the command with an exception. With mirror
 * set, deletions on the receiving side follow the transfers.
 */
#include "s3/transfers/folder_sync.hpp"

#include <sys/stat.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/content_type.hpp"
#include "s3/transfers/file_upload.hpp"
#include "s3/transfers/multipart.hpp"
#include "s3/transfers/object_transfers.hpp"

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSyncAtOnce = 5;

using Index = std::map<std::string, std::int64_t>;  // relative path -> size

// path opens the file, relative names it in keys and indexes. They are kept apart because
// relative_text may change the name, so relative does not always lead back to the file.
struct LocalFile {
  fs::path path;
  std::string relative;
  std::int64_t size = 0;
};

struct LocalWalk {
  std::vector<LocalFile> files;
  std::vector<std::string> unreadable;  // relative folders the walk could not list, ending in "/"
};

std::string relative_text(const fs::path& path, const fs::path& root) {
  std::string text = repair_utf8(path.lexically_relative(root).string());
  for (auto& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

void walk_local(const fs::path& root, const fs::path& dir, LocalWalk& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // The root itself is recorded as an empty text, which under_unreadable finds at the start of
    // every path, so a mirror deletes nothing when the root cannot be listed.
    std::string relative = dir == root ? std::string() : relative_text(dir, root) + "/";
    out.unreadable.push_back(std::move(relative));
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      out.unreadable.push_back(dir == root ? std::string() : relative_text(dir, root) + "/");
      return;
    }
    std::error_code kind_error;
    // symlink_status does not follow links, so links are neither entered nor uploaded, and a link
    // to a parent folder cannot make the recursion endless.
    const fs::file_status status = it->symlink_status(kind_error);
    if (kind_error) continue;
    if (fs::is_directory(status)) {
      walk_local(root, it->path(), out);
    } else if (fs::is_regular_file(status)) {
      std::error_code size_error;
      const auto size = fs::file_size(it->path(), size_error);
      if (size_error) continue;
      out.files.push_back({it->path(), relative_text(it->path(), root), static_cast<std::int64_t>(size)});
    }
  }
}

Task<LocalWalk> walk_folder(asio::thread_pool& pool, fs::path root) {
  auto walk = [root] {
    LocalWalk w;
    walk_local(root, root, w);
    return w;
  };
  co_return co_await run_blocking(pool, std::move(walk));
}

// Runs job(0) .. job(count - 1), at most kSyncAtOnce at a time, on one strand.
Task<void> run_stage(std::size_t count, std::function<Task<void>(std::size_t)> job) {
  using namespace asio::experimental::awaitable_operators;
  // The counter and the summary the jobs write to need no lock: the workers share one strand, and
  // nothing suspends between the test and the increment.
  auto next = std::make_shared<std::size_t>(0);
  auto worker = [next, count, &job]() -> Task<void> {
    while (*next < count) {
      const std::size_t i = (*next)++;
      co_await job(i);
    }
  };
  // The co_spawn below spells out five workers, so a change of kSyncAtOnce has to change that
  // expression too.
  static_assert(kSyncAtOnce == 5);
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // && waits for all the workers, and an exception from one cancels the rest; this is why jobs
  // record the failures they expect instead of letting them out. Awaiting here also keeps job
  // alive, which the workers hold by reference.
  co_await asio::co_spawn(strand, worker() && worker() && worker() && worker() && worker(), asio::use_awaitable);
}

// Every object under the prefix, to the end of the listing; a failed page ends the command with
// the kind of failure alone. listed, when given, receives every listed object with a key.
Task<Index> list_remote(const aws::ServiceClient& client, const std::string& bucket, const std::string& prefix,
                        std::vector<ListedObject>* listed = nullptr) {
  Index index;
  ListRequest request{.bucket = bucket, .prefix = prefix};
  std::exception_ptr failure = co_await capture(list_all(client, request, [&](const ListPage& page) {
    for (const auto& o : page.contents) {
      if (!o.key) continue;
      if (listed) listed->push_back(o);
      // The key must be longer than the prefix: an object whose key is the prefix itself, a folder
      // marker, has no relative path.
      if (o.key->size() > prefix.size() && o.key->compare(0, prefix.size(), prefix) == 0) {
        index[o.key->substr(prefix.size())] = o.size.value_or(0);
      }
    }
    return true;
  }));
  if (failure) throw UserError(transfer_fault_text("list the objects to sync", failure).value_or(short_error_text(failure)));
  co_return index;
}

bool under_unreadable(const std::string& relative, const std::vector<std::string>& unreadable) {
  for (const auto& folder : unreadable) {
    // The folder's closing "/" matters: "docs/" covers "docs/a.txt" but not "docs2/a.txt".
    if (relative.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

Task<void> sync_up(asio::thread_pool& pool, const aws::ServiceClient& client, const SyncRequest& r,
                   const std::string& prefix, TransferSummary& summary) {
  const fs::path root(r.local_path);
  {
    std::error_code ec;
    // The folder is opened once before any work, because walk_local only records an unreadable
    // root, and the command would then seem to succeed with nothing to do.
    fs::directory_iterator probe(root, ec);
    if (ec) throw UserError(fmt::format("Cannot read the local folder {}: {}", r.local_path, ec.message()));
  }
  Index remote = co_await list_remote(client, r.bucket, prefix);
  LocalWalk walk = co_await walk_folder(pool, root);

  std::vector<const LocalFile*> uploads;
  for (const auto& file : walk.files) {
    ++summary.files_scanned;
    auto found = remote.find(file.relative);
    // Path and size alone decide; neither times nor content are compared.
    if (found != remote.end() && found->second == file.size) continue;
    uploads.push_back(&file);
  }
  co_await run_stage(uploads.size(), [&](std::size_t i) -> Task<void> {
    const LocalFile& file = *uploads[i];
    const std::string key = prefix + file.relative;
    std::shared_ptr<OpenFile> open;
    try {
      open = std::make_shared<OpenFile>(file.path.string());
    } catch (const std::system_error&) {
    }
    if (!open) {
      summary.errors.push_back(fmt::format("File read failed {}: IO error", key));
      co_return;
    }
    // The size is read from the open file and not from the walk, so the length announced fits the
    // file as it was when opened.
    std::exception_ptr failure =
        co_await capture(put_local_file(client, r.bucket, key, guess_content_type(key), open, open->size()));
    if (failure) {
      summary.errors.push_back(transfer_fault_text("upload " + key, failure)
                                   .value_or(fmt::format("Upload failed for {}: {}", key, short_error_text(failure))));
      co_return;
    }
    ++summary.files_transferred;
    summary.bytes_transferred += static_cast<std::uint64_t>(file.size);
  });

  if (!r.mirror) co_return;
  // An object counts as present when a walked file stands for it, even under another local
  // name ("a\b" stands for a/b), so that a mirror never deletes what it has just stored.
  std::set<std::string> walked;
  for (const auto& file : walk.files) walked.insert(file.relative);
  std::vector<std::string> deletions;
  for (const auto& [relative, size] : remote) {
    if (walked.count(relative) || under_unreadable(relative, walk.unreadable)) continue;
    struct stat st{};
    // stat follows links, so an object whose local name is a link to something that exists stays,
    // though the walk passed the link over.
    if (::stat((root / relative).c_str(), &st) == 0) continue;
    // ENOTDIR counts as gone: it is the answer for the object a/b when a is now a plain file.
    if (errno != ENOENT && errno != ENOTDIR) continue;  // there but unreadable: keep the object
    deletions.push_back(prefix + relative);
  }
  co_await run_stage(deletions.size(), [&](std::size_t i) -> Task<void> {
    std::exception_ptr failure = co_await capture(delete_object(client, r.bucket, deletions[i]));
    if (failure) {
      summary.errors.push_back(
          transfer_fault_text("delete " + deletions[i], failure)
              .value_or(fmt::format("Delete failed for {}: {}", deletions[i], short_error_text(failure))));
    } else {
      ++summary.files_transferred;
    }
  });
}

Task<void> sync_down(asio::thread_pool& pool, const aws::ServiceClient& client, const SyncRequest& r,
                     const std::string& prefix, TransferSummary& summary) {
  const fs::path root(r.local_path);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) throw UserError(fmt::format("Failed to create local directory: {}", ec.message()));
  // Taken before the downloads, so the mirror step at the end considers only files that were there
  // at the start.
  LocalWalk walk = co_await walk_folder(pool, root);
  Index local;
  for (const auto& f : walk.files) local[f.relative] = f.size;

  const Index remote = co_await list_remote(client, r.bucket, prefix);
  std::vector<ListedObject> listed;
  co_await list_remote(client, r.bucket, prefix, &listed);

  struct Download {
    std::string key;
    fs::path file;
    std::int64_t size;
  };
  std::vector<Download> downloads;
  for (const auto& o : listed) {
    ++summary.files_scanned;
    const std::string& key = *o.key;
    if (key.empty() || key.back() == '/' || key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string relative = key.substr(prefix.size());
    const auto safe = check_object_path(relative);
    // One such key ends the command before the first download, since the downloads start only once
    // the list is complete.
    if (!safe) throw UserError(fmt::format("Unsafe object path: {}", relative));
    auto found = local.find(relative);
    const std::int64_t size = o.size.value_or(0);
    if (found != local.end() && found->second == size) continue;
    downloads.push_back({key, root / *safe, size});
  }
  co_await run_stage(downloads.size(), [&](std::size_t i) -> Task<void> {
    const Download& d = downloads[i];
    std::error_code mkdir_error;
    fs::create_directories(d.file.parent_path(), mkdir_error);
    std::string sentence;
    try {
      co_await download_to_file(client, r.bucket, d.key, d.file.string());
    } catch (const DownloadError& e) {
      switch (e.stage) {
        case DownloadError::Stage::Get:
          sentence = e.whole ? e.detail : fmt::format("Get failed {}: {}", d.key, e.detail);
          break;
        case DownloadError::Stage::Stream: sentence = fmt::format("Stream failed {}: {}", d.key, e.detail); break;
        default: sentence = fmt::format("Write failed {}: {}", d.key, e.detail);
      }
    }
    if (!sentence.empty()) {
      summary.errors.push_back(std::move(sentence));
      co_return;
    }
    ++summary.files_transferred;
    // A negative size would become a huge number in the cast to unsigned, so it counts as 0.
    summary.bytes_transferred += static_cast<std::uint64_t>(std::max<std::int64_t>(0, d.size));
  });

  if (!r.mirror) co_return;
  // local holds only the regular files the walk met, so links and special files are not deleted
  // here, and folders left empty stay.
  for (const auto& [relative, size] : local) {
    if (remote.count(relative)) continue;
    const fs::path file = root / relative;
    std::error_code remove_error;
    if (fs::remove(file, remove_error) && !remove_error) {
      ++summary.files_transferred;
    } else if (remove_error) {
      summary.errors.push_back(fmt::format("Delete failed for {}: {}", file.string(), remove_error.message()));
    }
  }
}

}  // namespace

// The closing slash keeps neighbours out: "photos" becomes "photos/", which does not match
// "photos2/a.jpg". Empty and "/" mean the whole bucket.
std::string sync_prefix(const std::string& remote_path) {
  if (remote_path.empty() || remote_path == "/") return "";
  return remote_path.back() == '/' ? remote_path : remote_path + "/";
}

// Rebuilds the path from its segments, dropping empty and "." ones: "a//./b" gives "a/b". A ".."
// segment, a leading slash or a backslash refuses the key, so the result has no segment that
// climbs above the root it is joined to. "./" leaves nothing and is refused too.
std::optional<std::string> check_object_path(const std::string& relative) {
  if (relative.empty() || relative.find('\\') != std::string::npos || relative.front() == '/') return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view part(relative.data() + start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Task<TransferSummary> sync_folder(asio::thread_pool& pool, SyncRequest r) {
  aws::ServiceClient client = co_await aws::s3_client(r.profile);
  const std::string prefix = sync_prefix(r.remote_path);
  TransferSummary summary;
  if (r.direction == SyncDirection::Up) co_await sync_up(pool, client, r, prefix, summary);
  else co_await sync_down(pool, client, r, prefix, summary);
  co_return summary;
}

}  // namespace calderix::s3
