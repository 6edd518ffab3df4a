/*
 * Turns an S3 object into a preview session and answers page and JSON key requests on it. Opening
 * streams the body into a temporary file, removes its compression on the blocking pool, reads the
 * schema and hands file, columns and database to the session store. The coroutines wait while
 * blocking jobs do the file and DuckDB work. Those jobs report a failure as a value, which the
 * coroutine turns into a UserError, so exceptions from the libraries below do not reach the caller
 * with their own text.
 */
#include "s3/previews/parquet_preview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>

#include "aws/loaders.hpp"
#include "core/blocking_lanes.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_database.hpp"
#include "s3/previews/parquet_schema.hpp"
#include "s3/previews/parquet_texts.hpp"
#include "s3/s3_requests.hpp"
#include "shell/shell.hpp"

namespace calderix::s3 {

namespace pt = parquet_texts;

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::size_t kSampleRows = 2000;
constexpr std::size_t kMaxKeys = 100;
// One less than the 8 keys a JSON field's path may have in query_parquet_page, so a key found
// under the deepest path can still be added as a column.
constexpr std::size_t kMaxKeyDepth = 7;

// The download's state, shared with the body sink that runs on a transfer thread.
struct Download {
  // Open while not null; the destructor closes it when the open is abandoned by an exception.
  std::FILE* out = nullptr;
  std::uint64_t cap = 0;  // bytes the file may take
  bool over = false;      // the body went past cap
  bool write_failed = false;
  std::uint64_t downloaded = 0;
  std::uint64_t reported = 0;
  std::uint64_t reported_total = 0;
  std::uint64_t total = 0;
  bool total_known = false;
  // Counted from construction, so the first progress event also waits for the interval.
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  ~Download() {
    if (out) std::fclose(out);
  }
};

// Remembers what was sent, so the caller can tell after the download whether a last event is still
// due.
void report(Shell& shell, const std::string& request_id, Download& d) {
  Json payload = {{"requestId", request_id}, {"downloadedBytes", d.downloaded}, {"totalBytes", d.total}};
  shell.emit("parquet-preview-progress", payload);
  d.reported = d.downloaded;
  d.reported_total = d.total;
  d.since = std::chrono::steady_clock::now();
}

// Gives 0 for a header that is absent, not a number, negative or too large for a long long; a
// missing length does not fail the download.
std::uint64_t content_length(const aws::RestResponse& r) {
  const std::string* v = r.header("content-length");
  if (!v) return 0;
  try {
    const long long n = std::stoll(*v);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
  } catch (...) {
    return 0;
  }
}

template <class T>
T or_throw(std::variant<T, std::string> result) {
  if (auto* s = std::get_if<std::string>(&result)) throw UserError(std::move(*s));
  return std::move(std::get<T>(result));
}

// A type per key while sampling: none until a value other than null was seen.
struct KeyType {
  std::string key;
  std::optional<JsonFieldType> type;
};

std::optional<JsonFieldType> classify(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return std::nullopt;
    case Json::value_t::boolean: return JsonFieldType::BOOLEAN;
    case Json::value_t::number_integer: return JsonFieldType::BIGINT;
    case Json::value_t::number_unsigned:
      // JSON integers past the signed range do not fit BIGINT: 9223372036854775807 is still
      // BIGINT, 9223372036854775808 becomes DOUBLE.
      return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? JsonFieldType::BIGINT
                 : JsonFieldType::DOUBLE;
    case Json::value_t::number_float: return JsonFieldType::DOUBLE;
    case Json::value_t::string: return JsonFieldType::VARCHAR;
    default: return JsonFieldType::JSON;
  }
}

// Widens the known type just enough to hold the new value. BIGINT then DOUBLE gives DOUBLE; any
// other mix, such as BIGINT and JSON, gives VARCHAR, which then stays. A null changes nothing, so
// the result does not depend on the order of the rows.
void merge(KeyType& known, std::optional<JsonFieldType> seen) {
  if (!known.type) {
    known.type = seen;
    return;
  }
  if (!seen || *seen == *known.type) return;
  const bool numbers = (*seen == JsonFieldType::BIGINT || *seen == JsonFieldType::DOUBLE) &&
                       (*known.type == JsonFieldType::BIGINT || *known.type == JsonFieldType::DOUBLE);
  known.type = numbers ? JsonFieldType::DOUBLE : JsonFieldType::VARCHAR;
}

}  // namespace

Task<Json> open_parquet_preview(PreviewDeps deps, std::string profile, std::string bucket, std::string key,
                                std::string request_id, ParquetLimits limits,
                                std::shared_ptr<std::atomic<bool>> cancel) {
  // The sink and the checks below read the flag without a null test.
  if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
  aws::ServiceClient client = co_await aws::s3_client(std::move(profile));
  std::unique_ptr<TempFile> file = deps.store.new_file();
  if (!file) throw UserError(pt::kCreateFailed);
  // The download stops at the limit, or earlier where the folder's file system has less room.
  const std::filesystem::path folder = file->path().parent_path();
  const std::uint64_t room = preview_room(folder, limits);
  if (room == 0) throw UserError(pt::no_room(folder, 0));
  auto d = std::make_shared<Download>();
  d->cap = std::min(limits.bytes, room);
  d->out = std::fopen(file->path().c_str(), "wb");
  if (!d->out) throw UserError(pt::kSaveFailed);

  aws::CallOptions options;
  options.max_attempts = 1;  // the file is written as the body arrives; a retry would append to it
  options.cancel = cancel;   // also looked at while the peer is silent
  Shell* shell = &deps.shell;
  // Returning false ends the transfer; the flags in Download keep the reason, since the exception
  // from send is dropped. The sink shares ownership of Download, so the state lives as long as
  // either side uses it.
  options.sink = [d, shell, request_id, cancel](std::string_view chunk) {
    if (cancel->load()) return false;
    if (chunk.empty()) return true;
    // downloaded never passes cap, so the subtraction cannot wrap: with cap 100 and 90 bytes
    // written, a chunk of 10 is taken and one of 11 sets over before any of it is written.
    if (chunk.size() > d->cap - d->downloaded) {
      d->over = true;
      return false;
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), d->out) != chunk.size()) {
      d->write_failed = true;
      return false;
    }
    d->downloaded += chunk.size();
    if (std::chrono::steady_clock::now() - d->since >= kProgressInterval) report(*shell, request_id, *d);
    return true;
  };
  aws::RestRequest request = object_request("GET", bucket, key);
  bool downloaded = false;
  aws::RestResponse response;
  try {
    response = co_await client.send(std::move(request), std::move(options));
    downloaded = true;
  } catch (...) {
  }
  // The precise reasons come before the general one, because a transfer stopped by the sink may
  // also look like a failed download.
  if (cancel->load()) throw UserError(pt::kCancelled);
  // cap is the smaller of limit and room: limit 200 with room 500 reports a file too large, limit
  // 200 with room 100 reports a lack of room.
  if (d->over) throw UserError(d->cap >= limits.bytes ? pt::too_large(limits.bytes) : pt::no_room(folder, room));
  if (d->write_failed) throw UserError(pt::kSaveFailed);
  if (!downloaded) throw UserError(pt::kDownloadFailed);
  d->total = content_length(response);
  if (std::fflush(d->out) != 0 || std::fclose(d->out) != 0) {
    d->out = nullptr;
    throw UserError(pt::kSaveFailed);
  }
  // The stream is closed before the next job takes the file; cleared so that the destructor does
  // not close it again.
  d->out = nullptr;
  // The last event carries the total, also when a report during the download (before the total
  // was known) already counted every byte.
  if (d->downloaded != d->reported || d->total != d->reported_total) report(deps.shell, request_id, *d);

  ParquetSessionStore* store = &deps.store;
  DecodedDownload decoded;
  std::optional<std::string> failure;
  try {
    // Jobs are named, never temporaries in the co_await expression: GCC 12 destroys those twice.
    auto job = [store, f = std::move(file), limits, cancel]() mutable {
      return decompress_parquet_download(std::move(f), *store, limits, cancel.get());
    };
    // Sets the same flag the decompression was given, so stopping the job and cancelling the open
    // are one signal.
    std::function<void()> stop = [cancel] { cancel->store(true); };
    auto result = co_await run_blocking(deps.blocking, std::move(job), std::move(stop));
    if (auto* s = std::get_if<std::string>(&result)) failure = *s;
    else decoded = std::move(std::get<DecodedDownload>(result));
  } catch (...) {
    failure = pt::kDecompressFailed;
  }
  if (failure) throw UserError(*failure);
  // A cancel that arrives as decompression succeeds still ends the open before a session exists.
  if (cancel->load()) throw UserError(pt::kCancelled);

  // The schema is read on the session's own database, which stays open for the first page:
  // opening a DuckDB costs more than that page.
  std::optional<std::vector<ParquetColumn>> columns;
  std::shared_ptr<ParquetDatabase> database = deps.store.new_database(decoded.file->path());
  try {
    const std::string path = decoded.file->path().string();
    // Holds the shared pointer because lease() needs a shared owner and the lease itself keeps
    // only a raw one. The lease ends with the job, leaving the database free for the first page.
    auto job = [database, path]() -> std::optional<std::vector<ParquetColumn>> {
      ParquetDatabase::Lease lease = database->lease();
      if (!lease.db()) return std::nullopt;
      return describe_parquet_schema(*lease.db(), path);
    };
    columns = co_await run_blocking(deps.blocking, std::move(job));
  } catch (...) {
  }
  if (!columns) throw UserError(pt::kSchemaFailed);  // the file goes with `decoded`

  const std::string layer = decoded.layer;
  std::string id = deps.store.open(std::move(decoded.file), *columns, std::move(database));
  Json answer = Json::object();
  answer["sessionId"] = std::move(id);
  answer["columns"] = to_json(*columns);
  answer["compression"] = layer;
  co_return answer;
}

Task<Json> query_parquet_preview(PreviewDeps deps, std::string session_id, ParquetQuery query) {
  ParquetSessionView session = deps.store.get(session_id);
  // Starts as the failure, so an exception swallowed below leaves that sentence for or_throw.
  std::variant<Json, std::string> page = std::string(pt::kQueryFailed);
  try {
    // Taken before the next line moves session into the job; the hint is a member of the database,
    // not of the view.
    LaneHint& lane = session.database->lane_hint();
    auto job = [s = std::move(session), q = std::move(query)] { return query_parquet_page(*s.database, s.columns, q); };
    page = co_await run_blocking_in_lane(co_await asio::this_coro::executor, deps.blocking, lane, std::move(job));
  } catch (...) {
  }
  co_return or_throw(std::move(page));
}

std::variant<Json, std::string> discover_json_keys(const std::string& path, const std::vector<ParquetColumn>& columns,
                                                   const std::string& source, const std::vector<std::string>& key_path) {
  const ParquetColumn* column = nullptr;
  for (const auto& c : columns) {
    if (c.name == source) column = &c;
  }
  if (!column) return fmt::format(fmt::runtime(pt::kUnknownColumn), source);
  if (key_path.size() > kMaxKeyDepth) return std::string(pt::kTooDeep);
  std::string value = json_source_expression(*column);
  std::vector<SqlValue> params;
  if (!key_path.empty()) {
    value = "json_extract(" + value + ", ?)";
    params.push_back(SqlValue::of_text(json_pointer_path(key_path)));
  }
  // Values are bound in the order of their question marks: the key path in the SELECT first, then
  // the file. For the path a, b/c the first value is /a/b~1c.
  params.push_back(SqlValue::of_text(repair_utf8(path)));
  // The filter tests the source column, not the extracted value, so rows that lack the key path
  // still count towards the sample.
  const std::string sql = fmt::format("SELECT CAST({} AS VARCHAR) FROM read_parquet(?) WHERE {} IS NOT NULL LIMIT {}",
                                      value, quote_identifier(source), kSampleRows);
  // A database of its own, outside the session's lock and budget, so discovery does not wait for a
  // running page.
  auto db = LocalDuckDb::open(path);
  const std::string unreadable = pt::kKeysFailed;
  if (!db) return unreadable;
  std::vector<KeyType> keys;
  std::unordered_map<std::string, std::size_t> index;
  const bool ran = db->query(sql, params, [&](const std::vector<std::optional<std::string>>& row) {
    // Returning true skips this row and goes on; rows that are NULL, do not parse or hold no
    // object add no keys.
    if (row.empty() || !row[0]) return true;
    Json doc;
    try {
      doc = json::parse(*row[0]);
    } catch (...) {
      return true;
    }
    if (!doc.is_object()) return true;
    std::vector<std::pair<std::string, const Json*>> members;
    for (auto& [k, v] : doc.items()) members.emplace_back(k, &v);
    // Keys are listed in the order they are first seen, and by name within a row: rows with b, a
    // and then c, a give a, b, c.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [k, v] : members) {
      // keys.size() is the position a new key is about to take, so index and keys must grow
      // together.
      auto [it, added] = index.try_emplace(k, keys.size());
      if (added) keys.push_back({k, classify(*v)});
      else merge(keys[it->second], classify(*v));
    }
    return true;
  });
  if (!ran) return unreadable;
  Json answer = Json::object();
  Json list = Json::array();
  // Keys past the limit are still collected, which is how truncated is known: 100 keys are all
  // listed, 101 give 100 and truncated true.
  for (std::size_t i = 0; i < keys.size() && i < kMaxKeys; ++i) {
    list.push_back({{"key", keys[i].key},
                    {"dataType", json_field_type_name(keys[i].type.value_or(JsonFieldType::VARCHAR))}});
  }
  answer["keys"] = std::move(list);
  answer["truncated"] = keys.size() > kMaxKeys;
  return answer;
}

// Follows query_parquet_preview, but asks for no lane, since its job does not use the session's
// database.
Task<Json> discover_parquet_json_keys(PreviewDeps deps, std::string session_id, std::string source,
                                      std::vector<std::string> path) {
  ParquetSessionView session = deps.store.get(session_id);
  std::variant<Json, std::string> keys = std::string(pt::kKeysFailed);
  try {
    auto job = [s = std::move(session), src = std::move(source), p = std::move(path)] {
      return discover_json_keys(s.path, s.columns, src, p);
    };
    keys = co_await run_blocking(deps.blocking, std::move(job));
  } catch (...) {
  }
  co_return or_throw(std::move(keys));
}

}  // namespace calderix::s3
