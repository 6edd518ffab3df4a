// The bytes of the PostgreSQL frontend/backend protocol (version 3.0): building the messages
// the client sends and reading the bodies of those the server sends. No input or output here;
// a malformed body throws WireError(Protocol).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "postgres/wire_errors.hpp"

namespace calderix::postgres::wire {

inline constexpr std::int32_t kProtocolVersion = 196608;  // 3.0
inline constexpr std::int32_t kSslRequestCode = 80877103;
inline constexpr std::int32_t kCancelRequestCode = 80877102;

// Frontend messages. Texts carried as C strings must hold no NUL byte; callers refuse such
// texts before they get here (a NUL would cut them short on the server).
std::string ssl_request();
std::string cancel_request(std::int32_t process_id, std::int32_t secret_key);
std::string startup(const std::vector<std::pair<std::string, std::string>>& parameters);
std::string password(std::string_view text);
std::string sasl_initial_response(std::string_view mechanism, std::string_view data);
std::string sasl_response(std::string_view data);
std::string query(std::string_view sql);
std::string parse(std::string_view statement, std::string_view sql);
// Bind with text parameters (none: SQL NULL) and text results.
std::string bind(std::string_view portal, std::string_view statement,
                 const std::vector<std::optional<std::string>>& parameters);
std::string describe_statement(std::string_view statement);
std::string describe_portal(std::string_view portal);
std::string execute(std::string_view portal);
std::string close_statement(std::string_view statement);
std::string sync();
std::string copy_fail(std::string_view reason);
std::string terminate();

// Reads a backend message body front to back.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  std::uint8_t byte();
  std::int16_t int16();
  std::int32_t int32();
  std::string_view cstring();
  std::string_view bytes(std::size_t n);
  std::string_view rest();
  bool done() const { return pos_ == body_.size(); }

 private:
  void need(std::size_t n) const;
  std::string_view body_;
  std::size_t pos_ = 0;
};

struct ColumnDesc {
  std::string name;
  std::uint32_t type_oid = 0;
};

using Row = std::vector<std::optional<std::string>>;

// An error response: its fields, and a sentence of its own where the server sent no message.
ServerError parse_error_response(std::string_view body);
// The same, a field at a time, for a reader that takes the body in pieces: every field, then
// finish_error once.
void add_error_field(ServerError& error, char code, std::string value);
void finish_error(ServerError& error);
std::vector<ColumnDesc> parse_row_description(std::string_view body);
Row parse_data_row(std::string_view body);
std::vector<std::uint32_t> parse_parameter_description(std::string_view body);
// The row count at the end of a completion tag ("INSERT 0 5" 5, "SELECT 12" 12, "BEGIN" 0).
std::uint64_t command_tag_count(std::string_view tag);
// The value bytes of a data row of that many columns, from its body length alone: what the
// row's values weigh together (a null counts 0).
std::uint64_t data_row_value_bytes(std::uint64_t body_length, std::size_t columns);

}  // namespace calderix::postgres::wire
