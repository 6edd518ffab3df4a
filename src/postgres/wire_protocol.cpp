/*
 * Builds each client message as a finished byte string and turns the bodies of server messages
 * into structs. On the way out, the builders append fields to a `Message`, whose length is filled
 * in last. On the way in, each parser walks a body with a `BodyReader`, whose position only moves
 * forward and whose bounds checks throw a Protocol `WireError`. The reader hands out views into
 * the body, so the parsers copy whatever they keep into owned strings. Nothing here touches a
 * socket.
 */
#include "postgres/wire_protocol.hpp"

#include <charconv>

namespace calderix::postgres::wire {

namespace {

// Writes the highest byte first, the order the protocol uses: 258 becomes 00 00 01 02. Shifting
// the unsigned form keeps negatives exact, so -1 goes out as four FF bytes.
void put_int32(std::string& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<char>(u >> 24));
  out.push_back(static_cast<char>(u >> 16));
  out.push_back(static_cast<char>(u >> 8));
  out.push_back(static_cast<char>(u));
}

void put_int16(std::string& out, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<char>(u >> 8));
  out.push_back(static_cast<char>(u));
}

void put_cstring(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\0');
}

// A message of the given type byte (0: none, as the start-up packets) with its length filled in.
class Message {
 public:
  explicit Message(char type) {
    if (type != 0) out_.push_back(type);
    start_ = out_.size();
    // Four placeholder bytes for the length, which is unknown until the body is complete; `start_`
    // is 1 after a type byte and 0 without one.
    put_int32(out_, 0);
  }
  std::string& body() { return out_; }
  // The length counts its own four bytes and the body but not the type byte, so a bodyless message
  // carries 4 and is five bytes long. The buffer is moved out, hence the call only on an rvalue.
  std::string finish() && {
    auto length = static_cast<std::uint32_t>(out_.size() - start_);
    for (int i = 0; i < 4; ++i) out_[start_ + i] = static_cast<char>(length >> (24 - 8 * i));
    return std::move(out_);
  }

 private:
  std::string out_;
  std::size_t start_ = 0;
};

WireError malformed() { return WireError(WireError::Kind::Protocol, "malformed message from the server"); }

}  // namespace

std::string ssl_request() {
  Message m(0);
  put_int32(m.body(), kSslRequestCode);
  return std::move(m).finish();
}

std::string cancel_request(std::int32_t process_id, std::int32_t secret_key) {
  Message m(0);
  put_int32(m.body(), kCancelRequestCode);
  put_int32(m.body(), process_id);
  put_int32(m.body(), secret_key);
  return std::move(m).finish();
}

std::string startup(const std::vector<std::pair<std::string, std::string>>& parameters) {
  Message m(0);
  put_int32(m.body(), kProtocolVersion);
  for (const auto& [key, value] : parameters) {
    put_cstring(m.body(), key);
    put_cstring(m.body(), value);
  }
  // An empty name ends the parameter list, so no key may itself be empty.
  m.body().push_back('\0');
  return std::move(m).finish();
}

std::string password(std::string_view text) {
  Message m('p');
  put_cstring(m.body(), text);
  return std::move(m).finish();
}

std::string sasl_initial_response(std::string_view mechanism, std::string_view data) {
  Message m('p');
  put_cstring(m.body(), mechanism);
  // The mechanism name is followed by more data, so the data needs its own length; `sasl_response`
  // has a single field, bounded by the message length.
  put_int32(m.body(), static_cast<std::int32_t>(data.size()));
  m.body().append(data);
  return std::move(m).finish();
}

std::string sasl_response(std::string_view data) {
  Message m('p');
  m.body().append(data);
  return std::move(m).finish();
}

std::string query(std::string_view sql) {
  Message m('Q');
  put_cstring(m.body(), sql);
  return std::move(m).finish();
}

std::string parse(std::string_view statement, std::string_view sql) {
  Message m('P');
  put_cstring(m.body(), statement);
  put_cstring(m.body(), sql);
  // Zero declared parameter types: the server infers them from the statement.
  put_int16(m.body(), 0);
  return std::move(m).finish();
}

std::string bind(std::string_view portal, std::string_view statement,
                 const std::vector<std::optional<std::string>>& parameters) {
  Message m('B');
  put_cstring(m.body(), portal);
  put_cstring(m.body(), statement);
  put_int16(m.body(), 0);  // every parameter in text format
  put_int16(m.body(), static_cast<std::int16_t>(parameters.size()));
  for (const auto& p : parameters) {
    if (!p) {
      // Length -1 is NULL and no bytes follow; an empty string is sent as length 0, which keeps
      // the two apart.
      put_int32(m.body(), -1);
      continue;
    }
    put_int32(m.body(), static_cast<std::int32_t>(p->size()));
    m.body().append(*p);
  }
  put_int16(m.body(), 0);  // every result column in text format
  return std::move(m).finish();
}

std::string describe_statement(std::string_view statement) {
  Message m('D');
  // 'S' names a prepared statement, answered with parameter types as well as columns; 'P' below
  // names a portal, answered with columns only.
  m.body().push_back('S');
  put_cstring(m.body(), statement);
  return std::move(m).finish();
}

std::string describe_portal(std::string_view portal) {
  Message m('D');
  m.body().push_back('P');
  put_cstring(m.body(), portal);
  return std::move(m).finish();
}

std::string execute(std::string_view portal) {
  Message m('E');
  put_cstring(m.body(), portal);
  put_int32(m.body(), 0);  // all rows
  return std::move(m).finish();
}

std::string close_statement(std::string_view statement) {
  Message m('C');
  m.body().push_back('S');
  put_cstring(m.body(), statement);
  return std::move(m).finish();
}

// After an error in the extended protocol the server discards messages until it sees this one,
// then reports ReadyForQuery.
std::string sync() { return Message('S').finish(); }

std::string copy_fail(std::string_view reason) {
  Message m('f');
  put_cstring(m.body(), reason);
  return std::move(m).finish();
}

std::string terminate() { return Message('X').finish(); }

// Subtracting instead of testing `pos_ + n` avoids wraparound for a huge `n`. It relies on `pos_`
// never passing the end of the body, which the read methods keep by checking before they advance.
void BodyReader::need(std::size_t n) const {
  if (body_.size() - pos_ < n) throw malformed();
}

std::uint8_t BodyReader::byte() {
  need(1);
  return static_cast<std::uint8_t>(body_[pos_++]);
}

std::int16_t BodyReader::int16() {
  need(2);
  // Each char goes through uint8_t first, since a signed char such as FF would otherwise extend
  // its sign over the high byte.
  auto v = static_cast<std::uint16_t>((static_cast<std::uint8_t>(body_[pos_]) << 8) |
                                      static_cast<std::uint8_t>(body_[pos_ + 1]));
  pos_ += 2;
  return static_cast<std::int16_t>(v);
}

std::int32_t BodyReader::int32() {
  need(4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(body_[pos_ + i]);
  pos_ += 4;
  return static_cast<std::int32_t>(v);
}

// The view excludes the terminator while the position moves past it; it is valid only as long as
// the body's storage.
std::string_view BodyReader::cstring() {
  auto end = body_.find('\0', pos_);
  if (end == std::string_view::npos) throw malformed();
  auto text = body_.substr(pos_, end - pos_);
  pos_ = end + 1;
  return text;
}

std::string_view BodyReader::bytes(std::size_t n) {
  need(n);
  auto text = body_.substr(pos_, n);
  pos_ += n;
  return text;
}

std::string_view BodyReader::rest() { return bytes(body_.size() - pos_); }

void add_error_field(ServerError& error, char code, std::string value) {
  switch (code) {
    case 'V': error.severity = std::move(value); break;
    // 'V' is the untranslated severity and 'S' may be localized, so 'S' only fills a gap while 'V'
    // overwrites: 'V' wins in either order.
    case 'S': if (error.severity.empty()) error.severity = std::move(value); break;
    case 'C': error.sqlstate = std::move(value); break;
    case 'M': error.message = std::move(value); break;
    case 'D': error.detail = std::move(value); break;
    case 'H': error.hint = std::move(value); break;
    default: break;
  }
}

// Guarantees a non-empty message, since `WireError` takes its `what()` from it.
void finish_error(ServerError& error) {
  if (!error.message.empty()) return;
  error.message = "The database reported an error without a message";
  if (!error.sqlstate.empty()) error.message += " (SQLSTATE " + error.sqlstate + ")";
  error.message += ".";
}

ServerError parse_error_response(std::string_view body) {
  BodyReader r(body);
  ServerError e;
  while (true) {
    auto code = r.byte();
    // A zero code ends the field list; a body lacking it runs out and `byte()` throws.
    if (code == 0) break;
    add_error_field(e, static_cast<char>(code), std::string(r.cstring()));
  }
  finish_error(e);
  return e;
}

std::vector<ColumnDesc> parse_row_description(std::string_view body) {
  BodyReader r(body);
  auto count = r.int16();
  if (count < 0) throw malformed();
  std::vector<ColumnDesc> columns;
  columns.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ColumnDesc c;
    c.name = std::string(r.cstring());
    // The unused fields must still be read to reach the next column: 18 fixed bytes follow each
    // name, counting the type.
    r.int32();  // table oid
    r.int16();  // column number
    c.type_oid = static_cast<std::uint32_t>(r.int32());
    r.int16();  // type size
    r.int32();  // type modifier
    r.int16();  // format
    columns.push_back(std::move(c));
  }
  return columns;
}

Row parse_data_row(std::string_view body) {
  BodyReader r(body);
  auto count = r.int16();
  if (count < 0) throw malformed();
  Row row;
  row.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto length = r.int32();
    // Tested before the cast to size_t, which would turn -1 into a huge length. Length 0 yields an
    // empty string, not NULL.
    if (length < 0) {
      row.emplace_back(std::nullopt);
    } else {
      row.emplace_back(std::string(r.bytes(static_cast<std::size_t>(length))));
    }
  }
  // Leftover bytes mean the column count and lengths disagree with the body, so the row is
  // rejected.
  if (!r.done()) throw malformed();
  return row;
}

std::vector<std::uint32_t> parse_parameter_description(std::string_view body) {
  BodyReader r(body);
  auto count = r.int16();
  if (count < 0) throw malformed();
  std::vector<std::uint32_t> types;
  for (int i = 0; i < count; ++i) types.push_back(static_cast<std::uint32_t>(r.int32()));
  return types;
}

// Takes the number after the last space: "INSERT 0 5" gives 5, while "CREATE TABLE" and "BEGIN"
// give 0.
std::uint64_t command_tag_count(std::string_view tag) {
  auto space = tag.rfind(' ');
  if (space == std::string_view::npos) return 0;
  auto digits = tag.substr(space + 1);
  std::uint64_t count = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // The whole word must be digits and fit in 64 bits; otherwise the count is 0.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return count;
}

// Sizes a row's values from its length alone, without parsing it: two bytes of column count and
// four of length per column are overhead. A 40-byte body with 3 columns holds 40 - 14 = 26. A body
// shorter than its overhead gives 0 instead of wrapping.
std::uint64_t data_row_value_bytes(std::uint64_t body_length, std::size_t columns) {
  std::uint64_t overhead = 2 + 4 * static_cast<std::uint64_t>(columns);
  return body_length > overhead ? body_length - overhead : 0;
}

}  // namespace calderix::postgres::wire
