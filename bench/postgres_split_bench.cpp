// Statement selection on a large editor text: 1 MiB of mixed SQL (comments, quoted text with
// semicolons, dollar-quoted bodies, non-ASCII text), with the cursor in the last statement, so the
// whole text is split by libpg_query's scanner before the statement is parsed. The target is
// under 50 ms per selection; the median of 20 runs is printed beside the split alone.
//
// Usage: bench_postgres_split [KiB, default 1024].
#include <pg_query.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "postgres/statement_selection.hpp"
#include "bench_row.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string make_sql(std::size_t bytes) {
  const char* pieces[] = {
      "SELECT id, name FROM customers WHERE name = 'a;b' AND id > 10;\n",
      "-- a note; with a semicolon\nUPDATE orders SET status = 'paid' WHERE id = 7;\n",
      "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$;\n",
      "SELECT 'Grüße 😀' AS greeting, count(*) FROM events GROUP BY 1 ORDER BY 2 DESC;\n",
      "/* block; comment */ INSERT INTO log(message) VALUES (E'line\\n;');\n",
  };
  std::string sql;
  // Whole statements up to the size; the console takes at most 1 MiB.
  for (std::size_t i = 0; sql.size() + std::char_traits<char>::length(pieces[i % 5]) <= bytes; ++i) sql += pieces[i % 5];
  return sql;
}

std::uint32_t utf16_length(const std::string& s) {
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t kib = argc > 1 ? std::stoul(argv[1]) : 1024;
  const std::string sql = make_sql(kib * 1024);
  const std::uint32_t cursor = utf16_length(sql) - 3;
  std::vector<double> select_ms, split_ms;
  std::size_t statements = 0;
  for (int run = 0; run < 20; ++run) {
    auto start = Clock::now();
    auto chosen = calderix::postgres::select_statement_at_cursor(sql, cursor);
    select_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (chosen.index() != 0) {
      std::fprintf(stderr, "selection failed: %s\n", std::get<1>(chosen).c_str());
      return 1;
    }
    start = Clock::now();
    auto split = pg_query_split_with_scanner(sql.c_str());
    split_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    statements = static_cast<std::size_t>(split.n_stmts);
    pg_query_free_split_result(split);
  }
  std::printf("%zu bytes, %zu statements\n", sql.size(), statements);
  std::printf("%-40s %8.2f ms (target under 50 ms)\n", "statement at the cursor (median of 20)", median_ms(select_ms));
  std::printf("%-40s %8.2f ms\n", "libpg_query scanner split alone", median_ms(split_ms));
  calderix::bench::print_row("SQL statement at the cursor, " + std::to_string(kib) + " KiB (peer: libpg_query split)",
               calderix::bench::value_text(median_ms(select_ms), "ms", 2), calderix::bench::value_text(median_ms(split_ms), "ms", 2),
               median_ms(split_ms) / median_ms(select_ms));
  return 0;
}
