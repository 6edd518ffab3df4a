// Fixtures of the S3 tests: Parquet files written by DuckDB itself (on an unrestricted database,
// unlike the program's own), and zlib's gzip, zlib and deflate streams.
#pragma once

#include <duckdb.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace calderix::testing {

inline void write_parquet_fixture(const std::string& sql) {
  duckdb_database db;
  duckdb_connection con;
  ASSERT_EQ(duckdb_open(nullptr, &db), DuckDBSuccess);
  ASSERT_EQ(duckdb_connect(db, &con), DuckDBSuccess);
  duckdb_result r;
  const bool ok = duckdb_query(con, sql.c_str(), &r) == DuckDBSuccess;
  EXPECT_TRUE(ok) << duckdb_result_error(&r) << "\n" << sql;
  duckdb_destroy_result(&r);
  duckdb_disconnect(&con);
  duckdb_close(&db);
}

// data compressed by zlib: window_bits 16 + MAX_WBITS for gzip, MAX_WBITS for zlib, negative
// for raw deflate.
inline std::string deflate_bytes(const std::string& data, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One gzip member holding data.
inline std::string gzip_bytes(const std::string& data) { return deflate_bytes(data, 16 + MAX_WBITS); }

}  // namespace calderix::testing
