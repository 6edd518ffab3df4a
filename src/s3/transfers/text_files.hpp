// Text files of the pages through the desktop's file dialogs: an export saved where the user
// picks, up to 50 picked files read as UTF-8 text of at most 1 MiB each (remembered in the
// import-source store when asked), and a remembered file read again by its identifier. The
// back end never chooses a path itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.hpp"

namespace calderix {
class Shell;
}

namespace calderix::s3 {

inline constexpr std::size_t kMaxExportBytes = 536870912;
inline constexpr std::size_t kMaxImportBytes = 1048576;
inline constexpr std::size_t kMaxImportFiles = 50;

struct ImportedText {
  std::string fileName;
  std::string contents;
  std::optional<std::string> sourceId;
  std::optional<std::string> error;
};

// csv, json, jsonl or txt from an extension argument (leading dots dropped, ASCII case ignored).
std::string normalize_text_extension(const std::optional<std::string>& extension);

// The file's text, or throws UserError with the reason.
std::string read_import_file(const std::string& path);

Task<std::optional<std::string>> export_text_file(Shell& shell, asio::thread_pool& pool, std::string file_name,
                                                  std::string contents, std::optional<std::string> extension);
Task<std::vector<ImportedText>> import_text_file(Shell& shell, asio::thread_pool& pool,
                                                 std::optional<std::string> extension, bool remember);
Task<std::optional<ImportedText>> reread_import_source(asio::thread_pool& pool, std::string source_id);

}  // namespace calderix::s3
