// The Parquet preview commands: open (download to a private temporary file with progress
// events, remove a gzip or Zstandard layer, read the schema), page queries, JSON key
// discovery and close. DuckDB work and decompression run on the blocking pool.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "s3/previews/parquet_query.hpp"
#include "s3/previews/parquet_schema.hpp"
#include "s3/previews/parquet_session_store.hpp"

namespace calderix {
class Shell;
}

namespace calderix::s3 {

struct PreviewDeps {
  Shell& shell;
  asio::thread_pool& blocking;
  ParquetSessionStore& store;
};

// ParquetPreview {sessionId, columns, compression}; "parquet-preview-progress" events on the way.
// The download and each expanded layer stay within `limits`; setting `cancel` abandons the open
// (its files go with it) with the cancelled sentence.
Task<Json> open_parquet_preview(PreviewDeps deps, std::string profile, std::string bucket, std::string key,
                                std::string request_id, ParquetLimits limits = {},
                                std::shared_ptr<std::atomic<bool>> cancel = nullptr);
Task<Json> query_parquet_preview(PreviewDeps deps, std::string session_id, ParquetQuery query);
Task<Json> discover_parquet_json_keys(PreviewDeps deps, std::string session_id, std::string source,
                                      std::vector<std::string> path);

// The blocking body of key discovery: JsonKeys or the sentence of the failure.
std::variant<Json, std::string> discover_json_keys(const std::string& path, const std::vector<ParquetColumn>& columns,
                                                   const std::string& source, const std::vector<std::string>& key_path);

}  // namespace calderix::s3
