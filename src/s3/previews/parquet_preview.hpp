// The Parquet preview commands: open (download to a private temporary file with progress
// events, remove a gzip or Zstandard layer, read the schema), page queries, JSON key
// discovery and close. DuckDB work and decompression run on the blocking pool.
#pragma once

#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "s3/previews/parquet_query.hpp"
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
Task<Json> open_parquet_preview(PreviewDeps deps, std::string profile, std::string bucket, std::string key,
                                std::string request_id);
Task<Json> query_parquet_preview(PreviewDeps deps, std::string session_id, ParquetQuery query);
Task<Json> discover_parquet_json_keys(PreviewDeps deps, std::string session_id, std::string source,
                                      std::vector<std::string> path);

// The blocking body of key discovery: JsonKeys or the sentence of the failure.
std::variant<Json, std::string> discover_json_keys(const std::string& path, const std::vector<ParquetColumn>& columns,
                                                   const std::string& source, const std::vector<std::string>& key_path);

}  // namespace calderix::s3
