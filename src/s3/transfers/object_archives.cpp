/*
 * Packs a set of objects into one zip or tar.gz and stores it under the prefix. The objects are
 * downloaded one after another into a scratch folder under unique names, packed there by libzip or
 * the external tar program, and the result is uploaded under the first archive name not yet in
 * use. Any failure ends the whole request with a UserError, so no partial archive is uploaded. The
 * scratch folder's destructor cleans up on every way out, and both packers depend on the
 * downloaded files staying there until the archive is written.
 */
#include "s3/transfers/object_archives.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/utf8.hpp"
#include "s3/s3_requests.hpp"
#include "s3/s3_texts.hpp"
#include "s3/transfers/file_upload.hpp"
#include "s3/transfers/multipart.hpp"

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

// The temporary folder of one archive, removed with everything in it.
struct ScratchFolder {
  // Stays empty until the folder really exists, so a failed creation removes nothing.
  fs::path path;
  ~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which may
    // run while another exception is in flight.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// One object's body written to a file as it arrives.
struct EntryFile {
  int fd = -1;
  // The errno of a failed write, kept so that download_entry can tell a disk failure from a failed
  // request.
  int error = 0;
  ~EntryFile() {
    if (fd >= 0) ::close(fd);
  }
  bool write(std::string_view chunk) {
    while (!chunk.empty()) {
      // write may take only part of the chunk: of 100 bytes it may accept 60, and the loop then
      // offers the other 40. A result of 0 sets no errno, so it is recorded as EIO instead of
      // looping forever.
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        return false;
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
};

Task<void> download_entry(const aws::ServiceClient& client, const std::string& bucket, const std::string& key,
                          const std::string& name, const fs::path& file) {
  // Shared with the sink lambda, so the descriptor stays open as long as either of them can still
  // use it.
  auto out = std::make_shared<EntryFile>();
  out->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out->fd < 0) throw UserError(fmt::format("Failed to create file {}: {}", name, std::strerror(errno)));
  aws::CallOptions options;
  // A second attempt would append its bytes after those already written, since the file is never
  // rewound.
  options.max_attempts = 1;  // the body goes to the file as it arrives
  options.sink = [out](std::string_view chunk) { return out->write(chunk); };
  aws::RestResponse response;
  const auto sent = std::chrono::steady_clock::now();
  std::exception_ptr failure = co_await capture(client.send(object_request("GET", bucket, key), std::move(options)), response);
  // Checked before the request's own failure, because a refused chunk can also surface as a failed
  // request and the disk's reason is the one to show.
  if (out->error) throw UserError(fmt::format("Failed to write file {}: {}", name, std::strerror(out->error)));
  if (failure && is_body_failure(failure)) {
    throw UserError(fmt::format("Failed to read body for {}: {}", key, body_failure_text(failure, sent)));
  }
  if (failure) throw UserError(transfer_failed(fmt::format("Failed to download {}", key), "download " + key, failure));
  // Closed by hand because some file systems report a failed write only here. The descriptor is
  // set to -1 either way so that the destructor does not close the number again, by then possibly
  // reused.
  if (::close(out->fd) != 0) {
    out->fd = -1;
    throw UserError(fmt::format("Failed to write file {}: {}", name, std::strerror(errno)));
  }
  out->fd = -1;
}

std::string zip_error_text(zip_t* archive) { return zip_strerror(archive); }

constexpr int kMaxArchiveCopies = 10000;

// Whether S3 holds exactly this key (HEAD; 404 means free).
Task<bool> object_exists(const aws::ServiceClient& client, const std::string& bucket, const std::string& key) {
  std::exception_ptr failure = co_await capture(client.send(object_request("HEAD", bucket, key)));
  if (!failure) co_return true;
  // Only a not-found answer means the key is free; a refusal or a network failure is rethrown,
  // since it says nothing about the key.
  if (is_not_found(failure)) co_return false;
  std::rethrow_exception(failure);
}

void build_zip(const fs::path& archive_path, const fs::path& entries, const std::vector<std::string>& names) {
  int code = 0;
  zip_t* archive = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  // Without an archive handle the reason is only in code; the text is copied into a string before
  // zip_error_fini releases it.
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw UserError(fmt::format("Failed to create zip file: {}", text));
  }
  for (const auto& name : names) {
    const fs::path file = entries / name;
    // libzip reads the files only in zip_close, where a failure would no longer say which file it
    // was, so each is tested here while its name is known.
    if (::access(file.c_str(), R_OK) != 0) {
      const std::string text = std::strerror(errno);
      zip_discard(archive);
      throw UserError(fmt::format("Failed to read file {}: {}", name, text));
    }
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);  // read when the archive is written
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free. The error text is copied first because zip_discard frees the archive that holds it.
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      const std::string text = zip_error_text(archive);
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw UserError(fmt::format("Failed to add file to zip: {}", text));
    }
  }
  // A failed zip_close leaves the archive open, so it still has to be discarded; a successful one
  // has already freed it.
  if (zip_close(archive) != 0) {
    const std::string text = zip_error_text(archive);
    zip_discard(archive);
    throw UserError(fmt::format("Failed to finalize zip: {}", text));
  }
}

}  // namespace

// For the prefix "logs/app/", copy 0 as zip gives logs/app/archive.zip and copy 3 as tar.gz gives
// logs/app/archive_3.tar.gz. Any format other than "tar.gz" means zip, the same test
// compress_objects uses to choose the packer.
std::string archive_key(const std::string& prefix, const std::string& format, int copy) {
  const std::string extension = format == "tar.gz" ? ".tar.gz" : ".zip";
  const std::string name = copy > 0 ? fmt::format("archive_{}{}", copy, extension) : "archive" + extension;
  std::string folder = prefix;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return prefix.empty() ? name : folder + "/" + name;
}

// "a/b/c.txt" gives c.txt, "logs/" gives logs, a key made of slashes alone gives object, and ".."
// gives _.. as a plain file name.
std::string safe_entry_name(std::string_view key) {
  // The last segment that holds a name: a folder marker ("logs/") is named by its folder.
  std::string_view rest = key;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const auto slash = rest.rfind('/');
  std::string_view base = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (base.empty()) return "object";
  // "." and ".." name folders on disk and in an archive; kept recognisable, never as a path.
  if (base == "." || base == "..") return "_" + std::string(base);
  return std::string(base);
}

// The result has one name per key at the same index, which compress_objects relies on. x/a.txt and
// y/a.txt become "a.txt" and "a (2).txt"; a third key z/a (2).txt then finds its name taken and
// becomes "a (2) (2).txt".
std::vector<std::string> archive_entry_names(const std::vector<std::string>& keys) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const auto& key : keys) {
    const std::string base = safe_entry_name(key);
    std::string name = base;
    const auto dot = base.rfind('.');
    // A dot in first place starts a hidden name, not an extension: a second .env becomes ".env
    // (2)".
    const bool has_ext = dot != std::string::npos && dot > 0;
    for (int n = 2; taken.count(name); ++n) {
      name = has_ext ? fmt::format("{} ({}){}", base.substr(0, dot), n, base.substr(dot)) : fmt::format("{} ({})", base, n);
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

Task<std::string> compress_objects(asio::thread_pool& pool, ArchiveRequest r) {
  aws::ServiceClient client = co_await aws::s3_client(r.profile);
  const bool tar = r.format == "tar.gz";
  const std::string archive_name = tar ? "archive.tar.gz" : "archive.zip";

  // Declared before the opened archive, so it is destroyed after it and the file is closed before
  // the folder goes.
  ScratchFolder scratch;
  {
    std::string pattern = (fs::temp_directory_path() / "calderix-compress-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      throw UserError(fmt::format("Failed to create temporary directory: {}", std::strerror(errno)));
    }
    // mkdtemp has replaced the X's inside pattern by now, so this is the real folder name.
    scratch.path = pattern;
  }
  // Entries in a folder of their own, so that no object can take the archive's place.
  const fs::path entries = scratch.path / "entries";
  std::error_code ec;
  fs::create_directory(entries, ec);
  if (ec) throw UserError(fmt::format("Failed to create temporary directory: {}", ec.message()));

  const std::vector<std::string> names = archive_entry_names(r.keys);
  for (std::size_t i = 0; i < r.keys.size(); ++i) {
    co_await download_entry(client, r.bucket, r.keys[i], names[i], entries / names[i]);
  }

  const fs::path archive_path = scratch.path / archive_name;
  if (tar) {
    const auto program = find_executable("tar");
    if (!program) throw UserError(fmt::format("Failed to create tar.gz: {}", std::strerror(ENOENT)));
    ToolInvocation run{.program = *program, .environment = inherited_environment(), .working_dir = scratch.path.string()};
    run.timeout = std::chrono::hours(24);
    // -C makes tar store bare entry names instead of scratch paths, and "--" keeps an object named
    // like "-x" from being read as an option.
    run.arguments = {"-czf", archive_path.string(), "-C", entries.string(), "--"};
    for (const auto& name : names) run.arguments.push_back(name);
    ToolOutput out;
    try {
      out = co_await run_tool(std::move(run));
    } catch (const ToolError& e) {
      throw UserError(fmt::format("Failed to create tar.gz: {}", e.what()));
    }
    // A ToolError above is thrown by the runner itself; here tar ran and reported failure. Its
    // error output may hold bytes that are not UTF-8, so they are repaired for the message.
    if (out.exit_code != 0) throw UserError(fmt::format("tar command failed: {}", repair_utf8(out.err)));
  } else {
    // build_zip reads and compresses all entries within one blocking call, so it goes to the pool;
    // the captured references hold because this coroutine waits for it.
    auto zip = [&] { build_zip(archive_path, entries, names); };
    co_await run_blocking(pool, std::move(zip));
  }

  std::shared_ptr<OpenFile> file;
  try {
    file = std::make_shared<OpenFile>(archive_path.string());
  } catch (const std::system_error& e) {
    throw UserError(fmt::format("Failed to read archive: {}", e.code().message()));
  }
  // The user's own archive.zip is never replaced: the first free name, as Keep Both names uploads.
  std::string key;
  for (int copy = 0;; ++copy) {
    key = archive_key(r.prefix, r.format, copy);
    bool taken = false;
    std::exception_ptr failure = co_await capture(object_exists(client, r.bucket, key), taken);
    // Tested before taken, which is still false after a failed probe and would pass the name off
    // as free.
    if (failure) throw UserError(failed("Failed to upload archive: {}", failure));
    if (!taken) break;
    // Bounds the number of requests: the search goes archive.zip, archive_1.zip and so on, and
    // gives up once archive_10000.zip is taken too.
    if (copy >= kMaxArchiveCopies) throw UserError(fmt::format("Failed to upload archive: {} archives are already there", copy));
  }
  std::exception_ptr failure = co_await capture(put_local_file(client, r.bucket, key, "", file, file->size()));
  if (failure) throw UserError(failed("Failed to upload archive: {}", failure));
  co_return key;
}

}  // namespace calderix::s3
