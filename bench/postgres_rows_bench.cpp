// PostgreSQL row reading side by side in one run, over TLS on loopback to the test server
// (tools/services.d/postgres.sh): the same query of N rows read to its end by our wire client
// with the console's bounds (the first 1,000 rows kept, the rest read past without a copy) and by
// a small libpq reader in single-row mode (each row taken and dropped). Rows per second and the
// peak memory of this process during each read (ours should stay flat as N grows). Then 10,000
// "SELECT 1" round trips by each client on one connection (ours from a task on the connection's
// loop, as a console run makes them, and once more from a task on the runtime's pool). Each
// contender runs three times, alternating with its peer on the shared server; the summary rows
// give the medians.
//
// Beside each read, the CPU its backend spent per row (from /proc, where the server runs on this
// machine): both readers ask the same of the server, and this shows whether it did the same work.
//
// Usage: bench_postgres_rows [rows, default 5000000]; needs the CALDERIX_PG_* exports.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "peak_memory.hpp"
#include "postgres/pg_peer.hpp"
#include "support/run_task.hpp"
#include "bench_row.hpp"

namespace {

using namespace calderix;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string rows_query(long rows) {
  return "SELECT g, md5(g::text) AS h, now() AS t FROM generate_series(1, " + std::to_string(rows) + ") g";
}

PGconn* libpq_connect(const testing::PgPeer& peer) {
  std::string conninfo = "host=" + peer.tls_name + " hostaddr=127.0.0.1 port=" + std::to_string(peer.port) +
                         " dbname=" + peer.database + " user=calderix_scram password=" + peer.password +
                         " sslmode=verify-full sslrootcert=" + peer.ca_file + " application_name=bench";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

// Reads every row in single-row mode; the number of rows read.
long libpq_read(PGconn* conn, const std::string& sql) {
  if (!PQsendQuery(conn, sql.c_str()) || !PQsetSingleRowMode(conn)) return -1;
  long rows = 0;
  while (PGresult* r = PQgetResult(conn)) {
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      ++rows;
      (void)PQgetvalue(r, 0, 1);
    }
    PQclear(r);
  }
  return rows;
}

// The CPU seconds (user and system) a process has spent, from /proc; -1 when it cannot be read
// (a server on another machine, or another user's process).
double process_cpu_seconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (pid <= 0 || close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  double utime = -1, stime = -1;
  // After the name: the state is field 3, utime field 14, stime field 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  if (utime < 0 || stime < 0) return -1;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Nanoseconds of the backend's CPU per row between two readings; -1 when either is missing.
double server_ns_per_row(double before, double after, long rows) {
  if (before < 0 || after < 0 || rows <= 0) return -1;
  return (after - before) * 1e9 / static_cast<double>(rows);
}

// Each contender runs this many times, alternating with its peer; the rows give the medians.
constexpr int kTurns = 3;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::stol(argv[1]) : 5000000;
  auto found = testing::pg_peer();
  if (!found) {
    std::fprintf(stderr, "PostgreSQL is not running: source tools/services.d/postgres.sh first\n");
    return 2;
  }
  auto peer = *found;
  Runtime rt;
  auto ours = testing::run_task(rt, testing::open_pg(rt, peer, "calderix_scram"));
  PGconn* theirs = libpq_connect(peer);
  if (!theirs) return 1;
  const postgres::RowCaps console_caps{1000, 1048576, 100};
  int ours_backend = -1;
  {
    auto pid = testing::run_task(rt, ours->simple_query("SELECT pg_backend_pid()"));
    if (!pid.statements.empty() && !pid.statements[0].rows.empty() && pid.statements[0].rows[0][0]) {
      ours_backend = std::stoi(*pid.statements[0].rows[0][0]);
    }
  }
  const int their_backend = PQbackendPID(theirs);

  // Both readers wait on the server, which makes each row (md5 and a timestamp), so the rates
  // meet near its pace; the CPU each client spends per row shows which of them costs more.
  std::printf("%-34s %12s %14s %10s %12s %14s\n", "read", "rows", "rows/s", "peak MiB", "CPU ns/row",
              "server ns/row");
  for (long n : {rows / 10, rows}) {
    std::vector<double> ours_rates, their_rates;
    double ours_peak = 0, theirs_peak = 0;
    long counted = 0, kept = 0, read = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
      bench::reset_peak();
      double base = bench::peak_mib();
      double cpu = bench::cpu_seconds();
      double server = process_cpu_seconds(ours_backend);
      auto start = Clock::now();
      auto outcome = testing::run_task(rt, ours->simple_query(rows_query(n), console_caps));
      double ours_s = seconds_since(start);
      const double ours_cpu = bench::cpu_seconds() - cpu;
      const double ours_server = server;
      const double ours_server_after = process_cpu_seconds(ours_backend);
      ours_peak = std::max(ours_peak, bench::peak_mib() - base);
      kept = outcome.statements.empty() ? 0 : static_cast<long>(outcome.statements[0].rows.size());
      counted = outcome.statements.empty() ? 0 : static_cast<long>(outcome.statements[0].affected);
      ours_rates.push_back(counted / ours_s);

      bench::reset_peak();
      base = bench::peak_mib();
      cpu = bench::cpu_seconds();
      server = process_cpu_seconds(their_backend);
      start = Clock::now();
      read = libpq_read(theirs, rows_query(n));
      double theirs_s = seconds_since(start);
      const double theirs_cpu = bench::cpu_seconds() - cpu;
      const double theirs_server = server_ns_per_row(server, process_cpu_seconds(their_backend), read);
      theirs_peak = std::max(theirs_peak, bench::peak_mib() - base);
      their_rates.push_back(read / theirs_s);
      std::printf("%-34s %12ld %14.0f %10.1f %12.0f %14.0f   (kept %ld)\n", "ours (console bounds)", counted,
                  ours_rates.back(), ours_peak, ours_cpu * 1e9 / std::max(counted, 1L),
                  server_ns_per_row(ours_server, ours_server_after, counted), kept);
      std::printf("%-34s %12ld %14.0f %10.1f %12.0f %14.0f\n", "libpq single-row mode", read, their_rates.back(),
                  theirs_peak, theirs_cpu * 1e9 / std::max(read, 1L), theirs_server);
    }
    const double ours_rate = median(ours_rates), their_rate = median(their_rates);
    bench::print_row("PostgreSQL rows, " + std::to_string(n) + ", console bounds (peer: libpq single-row)",
                     bench::value_text(ours_rate, "rows/s", 0), bench::value_text(their_rate, "rows/s", 0),
                     ours_rate / their_rate, bench::mib_text(ours_peak), bench::mib_text(theirs_peak));
    std::printf("%-34s %12s %14.2f\n", "ours / libpq rows per second", "", ours_rate / their_rate);
  }

  constexpr int kRoundTrips = 10000;
  auto round_trips = [](std::shared_ptr<postgres::WireConnection> conn) -> Task<int> {
    for (int i = 0; i < kRoundTrips; ++i) co_await conn->simple_query("SELECT 1");
    co_return 0;
  };
  std::vector<double> loop_rates, pool_rates, libpq_rates;
  for (int turn = 0; turn < kTurns; ++turn) {
    // One task runs them all on the connection's loop, as the console's runs do (query_runner),
    // so the only wake-up of a round trip is the answer's arrival.
    auto start = Clock::now();
    testing::run_task(rt, asio::co_spawn(ours->executor(), round_trips(ours), asio::use_awaitable));
    loop_rates.push_back(kRoundTrips / seconds_since(start));
    // The same from a task on the runtime's pool (the other commands of a session): each round
    // trip hands the request to the loop and the answer back.
    start = Clock::now();
    testing::run_task(rt, round_trips(ours));
    pool_rates.push_back(kRoundTrips / seconds_since(start));
    start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) PQclear(PQexec(theirs, "SELECT 1"));
    libpq_rates.push_back(kRoundTrips / seconds_since(start));
    std::printf("%-34s %12d %14.0f\n", "ours SELECT 1 per second", kRoundTrips, loop_rates.back());
    std::printf("%-34s %12d %14.0f\n", "ours, from the runtime's pool", kRoundTrips, pool_rates.back());
    std::printf("%-34s %12d %14.0f\n", "libpq SELECT 1 per second", kRoundTrips, libpq_rates.back());
  }
  const double loop_rate = median(loop_rates), libpq_rate = median(libpq_rates);
  std::printf("%-34s %12s %14.0f\n", "ours from the pool (median)", "", median(pool_rates));
  bench::print_row("PostgreSQL SELECT 1 round trips (peer: libpq)", bench::value_text(loop_rate, "/s", 0),
                   bench::value_text(libpq_rate, "/s", 0), loop_rate / libpq_rate);
  std::printf("(pgbench -n -c1 -t 10000 -f select1.sql on the same server is the third peer: see "
              "bench/postgres_select1.sh)\n");
  PQfinish(theirs);
  ours->abort();
  return 0;
}
