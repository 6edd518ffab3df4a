/*
 * Turns a typed operation into command arguments and turns the cache's reply back into text. A
 * WriteOp is built into a WritePlan, whose arguments must pass the shape guard before the plan is
 * returned. The same plan later tells the reply reader, the error text, the description and the
 * audit row which operation ran, on which key and how many bytes it carried. Checks throw a
 * CacheError and no state is kept between calls.
 */
#include "valkey/write_op.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/value_preview.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_session.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

// The Base64 length of the largest allowed value: 1048576 bytes need 349526 groups of three, and
// 349526 * 4 = 1398104.
constexpr std::size_t kMaxBase64Chars = 1398104;

// The order must match the alternatives of WriteOp, because build switches on op.index() and then
// calls std::get for the matching type. A reordered entry would make std::get throw.
enum WriteOpIndex : std::size_t {
  kOpPublish,
  kOpXadd,
  kOpSet,
  kOpHset,
  kOpHdel,
  kOpPush,
  kOpSadd,
  kOpSrem,
  kOpZadd,
  kOpZrem,
  kOpDelete,
  kOpExpire,
  kOpPersist
};

template <class List>
void check_count(const List& list) {
  if (list.empty()) throw request_error(texts::kAddOneItem);
  if (list.size() > kMaxWriteItems) throw request_error(fmt::format(fmt::runtime(texts::kTooManyItemsInWrite), kMaxWriteItems));
}

// Starts a plan with the command name and the decoded key.
WritePlan begin_plan(const char* command, const std::string& key_text, std::size_t op) {
  WritePlan plan;
  plan.key = decode_key_argument(key_text);
  plan.command_name = command;
  plan.audit_name = "valkey_" + ascii_lower(command);
  plan.operation = op;
  plan.arguments = {command, plan.key};
  return plan;
}

// Counts the decoded bytes, not the Base64 text. Key, command name and option words stay out of
// value_bytes.
void add_value(WritePlan& plan, const codec::Data& data) {
  auto bytes = value_bytes(data);
  plan.value_bytes += bytes.size();
  plan.arguments.push_back(std::move(bytes));
}

template <class List>
void add_values(WritePlan& plan, const List& list) {
  check_count(list);
  for (const auto& item : list) add_value(plan, item);
  plan.item_count = list.size();
}

// Field and value become two arguments and both count toward value_bytes, while item_count counts
// pairs: two fields give four arguments and an item_count of 2.
void add_fields(WritePlan& plan, const std::vector<FieldValue>& fields) {
  check_count(fields);
  for (const auto& f : fields) {
    add_value(plan, f.field);
    add_value(plan, f.value);
  }
  plan.item_count = fields.size();
}

// At most 18 digits, which fits a signed 64-bit integer without an overflow check. Leading zeros
// pass, so "007" is accepted, while "000" and "-5" are not.
bool positive_decimal(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  bool nonzero = false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    nonzero = nonzero || c != '0';
  }
  return nonzero;
}

// The whole text must parse: "1.5x" stops before the end and fails. from_chars reads "inf" and
// "nan" without error, so isfinite is what rejects them.
bool finite_number(const std::string& text) {
  if (!is_valid_utf8(text) || text.empty()) return false;
  double value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

WritePlan build(const WriteOp& op) {
  switch (op.index()) {
    case kOpPublish: {
      const auto& p = std::get<PublishOp>(op);
      // The limit is in bytes. The channel is sent as given, without the decoding that begin_plan
      // applies to keys.
      if (p.channel.empty() || p.channel.size() > 1024) throw request_error(texts::kBadChannelName);
      WritePlan plan;
      plan.command_name = p.sharded ? "SPUBLISH" : "PUBLISH";
      plan.audit_name = p.sharded ? "valkey_spublish" : "valkey_publish";
      plan.operation = kOpPublish;
      plan.key = p.channel;
      plan.arguments = {plan.command_name, p.channel};
      add_value(plan, p.payload);
      plan.item_count = 1;
      return plan;
    }
    case kOpXadd: {
      const auto& x = std::get<XaddOp>(op);
      auto plan = begin_plan("XADD", x.key, kOpXadd);
      // With NOMKSTREAM the cache answers nil instead of creating a missing stream, which
      // summarize_write_reply turns into a refusal.
      if (!x.create) plan.arguments.push_back("NOMKSTREAM");
      plan.arguments.push_back("*");
      add_fields(plan, x.fields);
      return plan;
    }
    case kOpSet: {
      const auto& s = std::get<SetOp>(op);
      auto plan = begin_plan("SET", s.key, kOpSet);
      add_value(plan, s.value);
      plan.item_count = 1;
      // Kept for reading a nil reply later. The NX or XX argument itself is added in
      // build_write_plan, after the value.
      plan.condition = s.condition;
      return plan;
    }
    case kOpHset: {
      const auto& h = std::get<HsetOp>(op);
      auto plan = begin_plan("HSET", h.key, kOpHset);
      add_fields(plan, h.fields);
      return plan;
    }
    case kOpHdel: {
      const auto& h = std::get<HdelOp>(op);
      auto plan = begin_plan("HDEL", h.key, kOpHdel);
      add_values(plan, h.fields);
      return plan;
    }
    case kOpPush: {
      const auto& p = std::get<PushOp>(op);
      auto plan = begin_plan(p.end == ListEnd::Left ? "LPUSH" : "RPUSH", p.key, kOpPush);
      add_values(plan, p.values);
      return plan;
    }
    case kOpSadd: {
      const auto& s = std::get<SaddOp>(op);
      auto plan = begin_plan("SADD", s.key, kOpSadd);
      add_values(plan, s.members);
      return plan;
    }
    case kOpSrem: {
      const auto& s = std::get<SremOp>(op);
      auto plan = begin_plan("SREM", s.key, kOpSrem);
      add_values(plan, s.members);
      return plan;
    }
    case kOpZadd: {
      const auto& z = std::get<ZaddOp>(op);
      // Checked before the loop so that an oversized list is refused before its members are
      // decoded.
      check_count(z.members);
      std::vector<std::string> pairs;
      std::uint64_t bytes = 0;
      for (const auto& m : z.members) {
        if (!std::isfinite(m.score)) throw request_error(texts::kScoresFinite);
        pairs.push_back(score_text(m.score));
        pairs.push_back(value_bytes(m.member));
        // The last element is the member, so the score text is left out of the byte count.
        bytes += pairs.back().size();
      }
      auto plan = begin_plan("ZADD", z.key, kOpZadd);
      for (auto& part : pairs) plan.arguments.push_back(std::move(part));
      plan.value_bytes = bytes;
      plan.item_count = z.members.size();
      return plan;
    }
    case kOpZrem: {
      const auto& z = std::get<ZremOp>(op);
      auto plan = begin_plan("ZREM", z.key, kOpZrem);
      add_values(plan, z.members);
      return plan;
    }
    case kOpDelete:
      return begin_plan("UNLINK", std::get<DeleteOp>(op).key, kOpDelete);
    case kOpExpire: {
      const auto& e = std::get<ExpireOp>(op);
      // Zero is refused because PEXPIRE with a TTL of 0 deletes the key instead of setting an
      // expiry.
      if (e.ttlMs == 0 || e.ttlMs > kMaxTtlMs) throw request_error(texts::kExpireTtlRange);
      auto plan = begin_plan("PEXPIRE", e.key, kOpExpire);
      plan.arguments.push_back(std::to_string(e.ttlMs));
      return plan;
    }
    default:
      return begin_plan("PERSIST", std::get<PersistOp>(op).key, kOpPersist);
  }
}

// A missing count reads as zero: 1 gives "1 field", while 0 or no integer gives "0 fields".
std::string counted(std::optional<std::int64_t> n, const char* one, const char* many) {
  const auto v = n.value_or(0);
  return fmt::format("{} {}", v, v == 1 ? one : many);
}

// Units step by 1024, so 1023 gives "1023 B" and 1536 gives "1.5 KiB".
std::string size_text(std::uint64_t v) {
  if (v < 1024) return fmt::format("{} B", v);
  if (v < 1048576) return fmt::format("{:.1f} KiB", static_cast<double>(v) / 1024.0);
  return fmt::format("{:.1f} MiB", static_cast<double>(v) / 1048576.0);
}

}  // namespace

std::string value_bytes(const codec::Data& data) {
  std::string bytes;
  if (data.text && !data.base64) {
    bytes = *data.text;
  } else if (data.base64 && !data.text) {
    // Bounds the work before decoding. The byte check further down is still needed: 1398104
    // characters without padding decode to 1048578 bytes, two over the limit.
    if (data.base64->size() > kMaxBase64Chars) throw request_error(texts::kValueTooLargeForWrite);
    auto decoded = decode_base64_strict(*data.base64);
    if (!decoded) throw request_error(texts::kValueNotBase64);
    bytes = std::move(*decoded);
  } else {
    throw request_error(texts::kTextOrBase64);
  }
  if (bytes.size() > kMaxValueBytes) throw request_error(texts::kValueTooLargeForWrite);
  return bytes;
}

std::string score_text(double score) {
  // Large enough for fixed notation of a finite double, which can run past 300 digits at either
  // end of the range. For example, 1e21 is written as 1 followed by 21 zeros.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, score, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", score);
  return std::string(buffer, end);
}

WritePlan build_write_plan(const WriteOp& op) {
  auto plan = build(op);
  // Applies to the sum over all items, on top of the limit that value_bytes puts on each one.
  if (plan.value_bytes > kMaxWriteBytes) throw request_error(texts::kWriteTooLarge);
  if (const auto* set = std::get_if<SetOp>(&op)) {
    // The condition goes before the TTL because is_typed_write accepts only that order. Nx with
    // 5000 ms gives SET key value NX PX 5000.
    if (set->condition) plan.arguments.push_back(*set->condition == SetCondition::Nx ? "NX" : "XX");
    switch (set->ttl.kind) {
      case TtlChange::Kind::Keep:
        // A plain SET discards an existing TTL, so keeping it needs an explicit word, while Clear
        // needs no argument at all.
        plan.arguments.push_back("KEEPTTL");
        break;
      case TtlChange::Kind::Clear:
        break;
      case TtlChange::Kind::Ms:
        if (set->ttl.ms == 0) throw request_error(texts::kSetTtlZero);
        if (set->ttl.ms > kMaxTtlMs) throw request_error(texts::kTtlTooLong);
        plan.arguments.push_back("PX");
        plan.arguments.push_back(std::to_string(set->ttl.ms));
        break;
    }
  }
  // The last gate before a plan leaves. A new operation or option must also be added to
  // is_typed_write, or its plans are refused here.
  if (!is_typed_write(plan.arguments)) throw request_error(texts::kTypedWritesOnly);
  return plan;
}

bool is_typed_write(const std::vector<std::string>& a) {
  const auto n = a.size();
  // The longest shape is XADD, key, NOMKSTREAM and * followed by 100 field and value pairs: 4 +
  // 200 = 204.
  if (n < 1 || n > 204) return false;
  const auto name = ascii_upper(repair_utf8(a[0]));
  if (name == "SET") {
    if (n < 3) return false;
    std::size_t i = 3;
    if (i < n && (ascii_iequals(a[i], "NX") || ascii_iequals(a[i], "XX"))) ++i;
    if (i < n && ascii_iequals(a[i], "KEEPTTL")) {
      ++i;
    } else if (i < n && ascii_iequals(a[i], "PX")) {
      if (i + 1 >= n || !positive_decimal(a[i + 1])) return false;
      i += 2;
    }
    // Leftover arguments fail the shape, so repeated, unknown or misplaced options are refused. In
    // SET k v PX 5000 NX, i stops at 5 while n is 6.
    return i == n;
  }
  if (name == "XADD") {
    if (n < 3) return false;
    std::size_t i = 2;
    if (ascii_iequals(a[i], "NOMKSTREAM")) ++i;
    if (i >= n || a[i] != "*") return false;
    ++i;
    // What follows the * must be whole pairs, and at least one. XADD s * f v leaves 5 - 3 = 2
    // arguments and passes.
    return n > i && (n - i) % 2 == 0;
  }
  if (name == "HSET") return n >= 4 && n % 2 == 0;
  if (name == "HDEL" || name == "SADD" || name == "SREM" || name == "ZREM" || name == "LPUSH" || name == "RPUSH") {
    return n >= 3;
  }
  if (name == "ZADD") {
    if (n < 4 || n % 2 != 0) return false;
    // Scores sit at even positions from 2. This also keeps out ZADD options, since a word such as
    // NX or INCR is not a number.
    for (std::size_t i = 2; i < n; i += 2) {
      if (!finite_number(a[i])) return false;
    }
    return true;
  }
  // Exactly one key; UNLINK with several keys is refused although the cache would accept it.
  if (name == "UNLINK" || name == "PERSIST") return n == 2;
  if (name == "PUBLISH" || name == "SPUBLISH") return n == 3;
  if (name == "PEXPIRE") return n == 3 && positive_decimal(a[2]);
  return false;
}

WriteReply summarize_write_reply(const WritePlan& plan, const RespValue& reply) {
  WriteReply out;
  const auto n = reply_as_integer(reply);
  out.count = n;
  const bool nil = std::holds_alternative<RespNil>(reply.v);
  // True only for a nonzero integer, so a reply that is not an integer counts as a miss for
  // delete, expire and persist.
  const bool hit = n && *n != 0;
  auto refuse = [](const char* text) { return CacheError(CacheErrorKind::Reply, text); };
  switch (plan.operation) {
    case kOpPublish:
      out.sentence = fmt::format("Received by {} on this node", counted(n, "subscriber", "subscribers"));
      break;
    case kOpXadd: {
      if (nil) throw refuse(texts::kNoSuchStream);
      // An entry ID is not a count. The id is given a value in either case, since the sentence
      // below dereferences it.
      out.count.reset();
      out.id = reply_as_string(reply).value_or("");
      if (std::holds_alternative<std::int64_t>(reply.v)) out.id = "";
      out.sentence = "Added entry " + *out.id;
      break;
    }
    case kOpSet:
      // SET answers nil when its condition was not met: with NX the key already existed, with XX
      // it was missing.
      if (nil) throw refuse(plan.condition == SetCondition::Nx ? texts::kKeyExistsNotWritten : texts::kNoKeyNotWritten);
      out.sentence = "Value set";
      break;
    case kOpHset:
      // HSET counts only fields that were created, so overwriting three existing ones reads "0 new
      // fields added (existing fields updated)".
      out.sentence = counted(n, "new field", "new fields") + " added (existing fields updated)";
      break;
    case kOpHdel:
      out.sentence = counted(n, "field", "fields") + " removed";
      break;
    case kOpPush:
      out.sentence = "The list now has " + counted(n, "item", "items");
      break;
    case kOpSadd:
    case kOpZadd:
      out.sentence = counted(n, "new member", "new members") + " added";
      break;
    case kOpSrem:
    case kOpZrem:
      out.sentence = counted(n, "member", "members") + " removed";
      break;
    case kOpDelete:
      if (!hit) throw refuse(texts::kNoKeyNotDeleted);
      out.sentence = "Key deleted";
      break;
    case kOpExpire:
      if (!hit) throw refuse(texts::kNoKeyNoTtl);
      out.sentence = "TTL set";
      break;
    default:
      // PERSIST answers 0 both for a missing key and for a key without a TTL, so one refusal
      // covers the two cases.
      if (!hit) throw refuse(texts::kNoTtlNothingChanged);
      out.sentence = "TTL removed; the key no longer expires";
      break;
  }
  return out;
}

std::string map_write_error_text(const WritePlan& plan, bool permission, std::string text) {
  if (!permission) return text;
  // The text is passed as an argument, not as part of the format, so braces in a cache's message
  // are copied literally.
  return fmt::format("{} Connect as a user allowed to {} on this key or channel, e.g. one marked Can write.", text,
                     ascii_lower(plan.command_name));
}

std::string key_display_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    bool printable = true;
    for (std::size_t i = 0; i < bytes.size() && printable;) {
      char32_t cp = 0;
      const auto len = utf8_sequence(bytes, i, &cp);
      // Control characters, DEL and the C1 range send the whole key to the escaper, even when it
      // is valid UTF-8. A key with a newline therefore stays on one line of text.
      if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) printable = false;
      // Steps at least one byte, so the loop ends even if no sequence length is found.
      i += len == 0 ? 1 : len;
    }
    if (printable) return std::string(bytes);
  }
  return s3::escape_nonprintable_bytes(bytes);
}

std::string describe_write(const WritePlan& plan) {
  std::string detail;
  switch (plan.operation) {
    case kOpPublish:
    case kOpSet:
      detail = " (" + size_text(plan.value_bytes) + ")";
      break;
    case kOpDelete:
    case kOpPersist:
      break;
    case kOpExpire:
      detail = " (new TTL)";
      break;
    default:
      // The remaining operations carry lists: an HSET of two fields totalling 34 bytes reads "HSET
      // key (2 elements, 34 B)".
      detail = fmt::format(" ({} {}, {})", plan.item_count, plan.item_count == 1 ? "element" : "elements",
                           size_text(plan.value_bytes));
  }
  return fmt::format("{} {}{}", plan.command_name, key_display_text(plan.key), detail);
}

activity::ActivityLogEntry write_audit_entry(const std::string& cache_arn, const std::string& cache_name,
                                             const std::string& user_id, const WritePlan& plan,
                                             const WriteOutcome& outcome, std::string timestamp) {
  activity::ActivityLogEntry row;
  row.timestamp = std::move(timestamp);
  row.connection_id = "valkey:" + cache_arn;
  row.provider = "valkey";
  row.bucket_name = fmt::format("{} as {}", cache_name, user_id);
  row.action_type = plan.audit_name;
  // The key is shown, but of the values only their total size reaches the row, through file_size.
  row.object_path_before = key_display_text(plan.key);
  row.status = outcome.status;
  if (outcome.error) {
    // The first 300 characters, with no mark of the cut.
    const std::string& text = *outcome.error;
    std::size_t end = 0;
    for (std::size_t chars = 0; end < text.size() && chars < 300; ++chars) {
      const auto n = utf8_sequence(text, end);
      // Moves by whole UTF-8 sequences, so the cut never splits a character. A byte that starts no
      // valid sequence counts as one character.
      end += n == 0 ? 1 : n;
    }
    row.error_message = text.substr(0, end);
  }
  row.file_size = static_cast<std::int64_t>(plan.value_bytes);
  row.source = "valkey";
  return row;
}

}  // namespace calderix::valkey
