// Parquet preview pages through open_parquet_preview / query_parquet_preview, beside DuckDB itself
// running the plain query on the same local file with the same thread count.
//
// A file of N rows (5,000,000 by default) is written by DuckDB, uploaded to s3rver and opened as
// the pages open it. Then each page below is asked of our session and of a plain DuckDB
// connection, alternating, five times each; the median of each is kept.
//   first page unsorted, a page deep in the file, the first page sorted by a number, a filtered page
// Usage: bench_parquet_preview [rows]   (needs CALDERIX_S3RVER_URL)
#include <duckdb.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peak_memory.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"
#include "bench_row.hpp"

namespace {

using namespace calderix;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A plain DuckDB connection, as a user running the query by hand would have.
class PlainDuckDb {
 public:
  explicit PlainDuckDb(int threads) {
    duckdb_open(nullptr, &db_);
    duckdb_connect(db_, &con_);
    run("SET threads = " + std::to_string(threads));
  }
  ~PlainDuckDb() {
    duckdb_disconnect(&con_);
    duckdb_close(&db_);
  }
  bool run(const std::string& sql, idx_t* rows = nullptr) {
    duckdb_result r;
    const bool ok = duckdb_query(con_, sql.c_str(), &r) == DuckDBSuccess;
    if (!ok) std::fprintf(stderr, "duckdb: %s\n%s\n", duckdb_result_error(&r), sql.c_str());
    if (ok && rows) *rows = duckdb_row_count(&r);
    duckdb_destroy_result(&r);
    return ok;
  }

 private:
  duckdb_database db_ = nullptr;
  duckdb_connection con_ = nullptr;
};

struct PageCase {
  const char* name;
  Json query;        // as the pages send it
  std::string plain;  // the same page as a plain query; FILE stands for the file
};

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 5000000;
  const char* url = std::getenv("CALDERIX_S3RVER_URL");
  if (!url || !*url) {
    std::fprintf(stderr, "set CALDERIX_S3RVER_URL to a running s3rver (see tools/services.d/s3rver.sh)\n");
    return 2;
  }
  testing::TempHome home;
  testing::TempDir dir{"calderix-parquet-bench."};
  const std::filesystem::path file = dir / "orders.parquet";
  {
    PlainDuckDb writer(2);
    if (!writer.run("COPY (SELECT i AS id, 'customer-' || (i % 997) AS customer, (i * 37) % 1000 AS qty, "
                    "((i * 7919) % 100000) / 100.0 AS price, ['open','paid','shipped'][1 + i % 3] AS status, "
                    "'{\"user\": {\"id\": ' || (i % 5000) || '}}' AS payload FROM range(" +
                    std::to_string(rows) + ") t(i)) TO '" + file.string() + "' (FORMAT parquet)")) {
      return 1;
    }
  }
  const auto aws = home.home() / ".aws";
  std::filesystem::create_directories(aws);
  std::ofstream(aws / "config") << "[profile peer]\nregion = us-east-1\n";
  std::ofstream(aws / "credentials") << "[peer]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n";
  ::setenv("AWS_ENDPOINT_URL_S3", url, 1);
  const std::string bucket = "parquet-bench-" + std::to_string(::getpid());
  testing::CommandHarness commands(
      BackendOptions{.runtime = {2, 4}, .open_activity_log = false, .install_panic_hook = false},
      std::chrono::minutes(10));
  commands.ok("create_bucket", {{"profile", "peer"}, {"bucket", bucket}});
  commands.ok("upload_paths", {{"accountId", ""}, {"provider", "aws"}, {"profile", "peer"}, {"bucket", bucket},
                               {"prefix", ""}, {"paths", {file.string()}}, {"enableActivityLog", false}});

  bench::reset_peak();
  const double base = bench::peak_mib();
  auto start = Clock::now();
  const Json opened = commands.ok("open_parquet_preview", {{"profile", "peer"}, {"bucket", bucket},
                                                           {"key", "orders.parquet"}, {"requestId", "bench"}});
  const double open_ms = ms_since(start);
  const std::string session = opened["sessionId"];
  std::printf("%ld rows, %.1f MB; open (download and schema) %.0f ms\n", rows,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6, open_ms);

  const std::string deep = std::to_string(rows / 25 / 2);
  const std::string deep_offset = std::to_string((rows / 25 / 2 - 1) * 25);
  const std::vector<PageCase> cases = {
      {"first page, unsorted", {{"page", 1}, {"pageSize", 25}}, "SELECT * FROM read_parquet(FILE) LIMIT 25"},
      {"a page in the middle, unsorted",
       {{"page", std::stol(deep)}, {"pageSize", 25}},
       "SELECT * FROM read_parquet(FILE) LIMIT 25 OFFSET " + deep_offset},
      {"first page sorted by qty desc",
       {{"page", 1}, {"pageSize", 25}, {"sort", {"qty", "desc"}}},
       "SELECT * FROM read_parquet(FILE) ORDER BY qty DESC LIMIT 25"},
      {"filtered page (status = paid, price > 500)",
       {{"page", 1},
        {"pageSize", 25},
        {"filters",
         {{{"column", "status"}, {"operator", "eq"}, {"value", "paid"}},
          {{"column", "price"}, {"operator", "gt"}, {"value", 500}}}}},
       "SELECT * FROM read_parquet(FILE) WHERE status = 'paid' AND price > 500 LIMIT 25"},
  };
  PlainDuckDb plain(2);
  const std::string quoted = "'" + file.string() + "'";
  for (const PageCase& c : cases) {
    std::string sql = c.plain;
    sql.replace(sql.find("FILE"), 4, quoted);
    std::vector<double> ours, theirs;
    std::size_t shown = 0;
    for (int run = 0; run < 5; ++run) {
      start = Clock::now();
      const Json page = commands.ok("query_parquet_preview", {{"sessionId", session}, {"query", c.query}});
      ours.push_back(ms_since(start));
      shown = page["rows"].size();
      start = Clock::now();
      idx_t got = 0;
      plain.run(sql, &got);
      theirs.push_back(ms_since(start));
    }
    // The first ask of a filter also counts its rows; the session remembers the count after.
    std::printf("%-44s ours %8.2f ms (%zu rows; first ask %.2f ms)   duckdb %8.2f ms\n", c.name, median(ours), shown,
                ours.front(), median(theirs));
    bench::print_row(std::string("Parquet page, ") + std::to_string(rows) + " rows: " + c.name +
                         " (peer: DuckDB plain query; target 0.5)",
                     bench::value_text(median(ours), "ms", 2), bench::value_text(median(theirs), "ms", 2),
                     median(theirs) / median(ours), bench::mib_text(bench::peak_mib() - base));
  }
  commands.call_now("close_parquet_preview", {{"sessionId", session}});
  ::unsetenv("AWS_ENDPOINT_URL_S3");
  return 0;
}
