/*
 * Moves text between the pages and local files, with each path of an export or import coming from
 * a desktop dialog. The dialog is callback-based; ask() wraps it so that export and import can
 * simply await an answer. The chosen paths are then checked to be absolute, and the file work runs
 * through run_blocking on the given pool. Import and reread share read_import_file for the size
 * and UTF-8 rules, and meet again in the import-source store: import can record a path there and
 * get an identifier, which reread later resolves back to the path.
 */
#include "s3/transfers/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/associated_executor.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "s3/transfers/import_sources.hpp"
#include "shell/shell.hpp"

namespace calderix::s3 {

namespace fs = std::filesystem;

namespace {

// Keeps three outcomes apart: callback dropped (answered false), dialog closed without a choice
// (answered true, paths empty or absent), and paths chosen. Callers raise an error only for the
// first.
struct DialogAnswer {
  bool answered = false;  // false: the dialog's callback was dropped without being called
  std::optional<std::vector<std::string>> paths;
};

// Completes the waiting coroutine once, on its own executor: with the dialog's answer, or
// unanswered when the shell drops the callback.
template <class Handler>
struct DialogReply {
  std::optional<Handler> handler;
  std::mutex lock;
  // The first call wins: it takes the handler under the lock, and a later call finds none and
  // returns. The handler is posted, not called here, so the coroutine resumes on its own executor
  // and never inside the shell's callback or under the lock.
  void finish(DialogAnswer answer) {
    std::optional<Handler> taken;
    {
      std::lock_guard guard(lock);
      if (handler) taken.emplace(std::move(*handler));
      // Moving the value out leaves an optional engaged, so without this reset the destructor
      // would complete the coroutine a second time.
      handler.reset();
    }
    if (!taken) return;
    auto ex = asio::get_associated_executor(*taken);
    asio::post(ex, [h = std::move(*taken), answer = std::move(answer)]() mutable { h(std::move(answer)); });
  }
  // Runs when the last copy of the shell's callback is gone. Does nothing after a real answer;
  // otherwise it wakes the coroutine, which would wait forever, with answered still false.
  ~DialogReply() { finish({}); }
};

Task<DialogAnswer> ask(Shell& shell, FileDialog dialog) {
  auto initiation = [&shell](auto handler, FileDialog d) {
    // Shared ownership ties the handler's life to the callback's copies: only the release of the
    // last one counts as a dropped callback.
    auto reply = std::make_shared<DialogReply<decltype(handler)>>();
    reply->handler.emplace(std::move(handler));
    shell.file_dialog(d, [reply](std::optional<std::vector<std::string>> paths) {
      reply->finish({true, std::move(paths)});
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(DialogAnswer)>(
      initiation, asio::use_awaitable, std::move(dialog));
}

FileFilter filter_of(const std::string& kind) { return {ascii_upper(kind), {kind}}; }

bool is_local_path(const std::string& location) { return !location.empty() && location.front() == '/'; }

// Gives "b.csv" for "/a/b.csv", and an empty string for "/a/" or a name that is not valid UTF-8.
// Callers replace the empty result with a name of their own.
std::string last_component(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  return name.empty() || !is_valid_utf8(name) ? std::string() : name;
}

}  // namespace

// "..JSON" gives "json"; a missing, empty or unlisted extension such as "xlsx" gives "csv", so the
// result is fit for a dialog filter without another check.
std::string normalize_text_extension(const std::optional<std::string>& extension) {
  if (!extension) return "csv";
  std::string_view e = *extension;
  while (!e.empty() && e.front() == '.') e.remove_prefix(1);
  const std::string kind = ascii_lower(e);
  if (kind == "txt" || kind == "json" || kind == "jsonl") return kind;
  return "csv";
}

std::string read_import_file(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw UserError(fmt::format("Could not read the file: {}", std::strerror(errno)));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxImportBytes) {
    throw UserError("The file is larger than 1 MB");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UserError(fmt::format("Could not read the file: {}", std::strerror(errno)));
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close() may overwrite errno before the message is built.
      const int error = errno;
      ::close(fd);
      throw UserError(fmt::format("Could not read the file: {}", std::strerror(error)));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Bounds the memory used: the text can pass the limit by at most one 64 KiB buffer before
    // reading stops, and the check after the loop rejects it.
    if (bytes.size() > kMaxImportBytes) break;  // grew since it was measured
  }
  ::close(fd);
  if (bytes.size() > kMaxImportBytes) throw UserError("The file is larger than 1 MB");
  // Checked on the whole text, since a multi-byte character may be split between two reads.
  if (!is_valid_utf8(bytes)) throw UserError("The file is not UTF-8 text");
  return bytes;
}

Task<std::optional<std::string>> export_text_file(Shell& shell, asio::thread_pool& pool, std::string file_name,
                                                  std::string contents, std::optional<std::string> extension) {
  if (contents.size() > kMaxExportBytes) throw UserError("The export is larger than 512 MB");
  const std::string kind = normalize_text_extension(extension);
  std::string proposed = last_component(file_name);
  if (proposed.empty()) proposed = "export." + kind;
  FileDialog dialog{.save = true, .default_path = proposed, .filters = {filter_of(kind)}};
  DialogAnswer answer = co_await ask(shell, std::move(dialog));
  if (!answer.answered) throw UserError("The save dialog closed unexpectedly");
  // A closed dialog is a normal end: the caller gets no path and no error.
  if (!answer.paths || answer.paths->empty()) co_return std::nullopt;
  const std::string path = answer.paths->front();
  if (!is_local_path(path)) throw UserError("The chosen location is not a local file");
  // Captures by reference, which holds because path and contents live in this coroutine's frame
  // while it awaits the job.
  auto save = [&path, &contents] {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffered bytes, so a full disk may show only here; the stream is
    // therefore tested once more afterwards.
    if (out) out.close();
    if (!out) throw UserError(fmt::format("Could not save the file: {}", std::strerror(errno)));
  };
  co_await run_blocking(pool, std::move(save));
  co_return path;
}

Task<std::vector<ImportedText>> import_text_file(Shell& shell, asio::thread_pool& pool,
                                                 std::optional<std::string> extension, bool remember) {
  const std::string kind = normalize_text_extension(extension);
  FileDialog dialog{.multiple = true, .filters = {filter_of(kind)}};
  DialogAnswer answer = co_await ask(shell, std::move(dialog));
  if (!answer.answered) throw UserError("The open dialog closed unexpectedly");
  std::vector<ImportedText> records;
  if (!answer.paths) co_return records;
  // Refuses the whole selection before any file is read.
  if (answer.paths->size() > kMaxImportFiles) {
    throw UserError(fmt::format("Pick at most {} files at a time.", kMaxImportFiles));
  }
  for (const std::string& path : *answer.paths) {
    // Ends the whole import, unlike a UserError from reading, which is kept in that file's record
    // while the loop goes on.
    if (!is_local_path(path)) throw UserError("The chosen location is not a local file");
    ImportedText record;
    record.fileName = last_component(path);
    if (record.fileName.empty()) record.fileName = "imported";
    // Stays unset when reading fails, which tells a failed file from one that is merely empty.
    std::optional<std::string> text;
    try {
      auto read = [&path] { return read_import_file(path); };
      text = co_await run_blocking(pool, std::move(read));
    } catch (const UserError& e) {
      record.error = e.what();
    }
    if (text) {
      record.contents = std::move(*text);
      // Only a file that was read successfully is remembered, so a record never has both an error
      // and a sourceId.
      if (remember) {
        auto keep = [&path] { return remember_import_source(import_sources_path(), path); };
        record.sourceId = co_await run_blocking(pool, std::move(keep));
      }
    }
    records.push_back(std::move(record));
  }
  co_return records;
}

// Answers nullopt when the identifier is unknown or its path is no longer a regular file. A file
// that exists but breaks the size or UTF-8 rules throws the UserError of read_import_file instead.
Task<std::optional<ImportedText>> reread_import_source(asio::thread_pool& pool, std::string source_id) {
  auto reread = [&source_id]() -> std::optional<ImportedText> {
    const auto path = lookup_import_source(import_sources_path(), source_id);
    if (!path) return std::nullopt;
    std::error_code ec;
    // The error_code overload reports a failed check as false instead of throwing.
    if (!fs::is_regular_file(*path, ec)) return std::nullopt;
    ImportedText record;
    record.fileName = last_component(*path);
    if (record.fileName.empty()) record.fileName = "imported";
    record.contents = read_import_file(*path);
    record.sourceId = source_id;
    return record;
  };
  co_return co_await run_blocking(pool, std::move(reread));
}

}  // namespace calderix::s3
