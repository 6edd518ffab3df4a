// The PostgreSQL wire client: one `WireConnection` owns one TLS stream to one server. `open`
// sends the SSL request, runs the TLS handshake against the given configuration and server
// name, and logs in (cleartext password over TLS, or SCRAM-SHA-256; MD5 is refused). Then
// `run`, the connection's driver task, reads every message and hands it to the request at the
// head of the queue, while a write queue sends what requests ask for; requests are answered in
// order, so a request whose caller stopped waiting still drains, and a later one queues behind
// it. Rows are judged against the request's caps as they arrive: a row over the bounds is read
// past without being copied. Every other message is read past as it arrives unless it is one
// the client keeps (descriptions, completion tags, authentication: refused past 1 MiB); an
// error's texts are kept up to 64 KiB each and cut with a note after that. Notices are skipped;
// COPY TO STDOUT answers its data as rows of one column (a text line each, or the hex of a binary
// row) under the same caps; COPY FROM STDIN is answered with CopyFail. The transaction status of
// the last ReadyForQuery is kept: 'I' idle, 'T' in a transaction block, 'E' in a failed one.
// `abort` ends the connection from any thread; `send_cancel_request` asks the server, over a
// stream of its own, to cancel what a connection runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/mailbox.hpp"
#include "core/runtime.hpp"
#include "postgres/tls_trust.hpp"
#include "postgres/wire_errors.hpp"
#include "postgres/wire_protocol.hpp"
#include "postgres/wire_stream.hpp"

namespace calderix::postgres {

struct StartupSettings {
  std::string user;
  std::string database;
  std::string password;
  std::string application_name = "Calderix";
  std::optional<std::string> options;  // the start-up "options" parameter, when given
};

struct CancelToken {
  std::int32_t process_id = 0;
  std::int32_t secret_key = 0;
};

// Bounds on what one request keeps, over all its statements together.
struct RowCaps {
  std::size_t max_rows = std::numeric_limits<std::size_t>::max();
  std::uint64_t max_bytes = 64ull * 1024 * 1024;  // a row's length field alone allows 4 GB
  // More completed statements than this: the request stops and the connection is aborted.
  std::size_t max_results = std::numeric_limits<std::size_t>::max();
};

struct StatementRows {
  std::vector<wire::ColumnDesc> columns;
  std::vector<wire::Row> rows;
  std::uint64_t affected = 0;
  bool copy_out = false;  // the rows are the data of a COPY TO STDOUT
};

// The name of the one column of a COPY TO STDOUT's rows.
inline constexpr const char* kCopyOutColumn = "COPY output";

struct QueryOutcome {
  std::vector<StatementRows> statements;
  bool truncated = false;          // a row was left out for the caps
  bool too_many_results = false;   // more statements than max_results; the connection is gone
};

struct Described {
  std::vector<std::uint32_t> parameter_types;
  std::vector<wire::ColumnDesc> columns;
};

class WireConnection : public std::enable_shared_from_this<WireConnection> {
 public:
  // Runs the start-up on the socket; throws WireError (Server for the server's refusal).
  static Task<std::shared_ptr<WireConnection>> open(PlainSocket socket, TlsConfig tls, std::string server_name,
                                                    StartupSettings settings);
  ~WireConnection();

  // The driver task: reads and writes until the connection ends, then fails every request
  // still queued. Run it once, on `executor()`; it holds the connection until it ends, so an
  // owner that lets go calls abort() first.
  Task<void> run();
  asio::any_io_executor executor();
  // Closes the socket; run() ends soon after. Safe from any thread, more than once.
  void abort();
  bool is_closed() const { return closed_.load(); }
  CancelToken cancel_token() const { return token_; }
  // The transaction status the server reported last: 'I', 'T' or 'E'.
  char transaction_status() const { return status_.load(); }

  // The simple-query protocol: every statement of the text, in order. Throws WireError: Server
  // for the first error response, Closed when the connection ended first.
  Task<QueryOutcome> simple_query(std::string sql, RowCaps caps = {});
  // One statement with bound text parameters (extended protocol, unnamed statement).
  Task<QueryOutcome> query_params(std::string sql, std::vector<std::optional<std::string>> parameters,
                                  RowCaps caps = {});
  // The parameter and result types of one statement, without running it.
  Task<Described> describe(std::string sql);

  struct Request;

 private:
  WireConnection(PlainSocket socket, TlsConfig tls);
  Task<void> startup(const std::string& server_name, const StartupSettings& settings);
  Task<std::shared_ptr<Request>> submit(std::string bytes, RowCaps caps);
  Task<void> read_loop();
  Task<void> write_loop();
  void finish_all();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> closed_{false};
  std::atomic<char> status_{'I'};
  CancelToken token_;
};

// Asks the server to cancel what the connection with that token runs: SSL request, TLS, the
// cancel request, then waits for the server to close the stream. Throws WireError.
Task<void> send_cancel_request(PlainSocket socket, TlsConfig tls, std::string server_name, CancelToken token);

}  // namespace calderix::postgres
