/*
 * Checks the arguments of one key listing step, runs SCAN with them and turns the reply into a
 * page that can be written as JSON. The strings in ScanRequest come from check_scan_arguments, and
 * scan_keys puts them into the command unchanged, so a request built another way skips the range
 * checks. A page with keys costs two round trips: the SCAN itself, then a batch of TYPE and PTTL
 * for the names it returned. Names stay raw bytes up to key_name_from_bytes, since the lookups
 * must send back exactly what the cache sent.
 */
#include "valkey/key_scan.hpp"

#include <algorithm>
#include <array>

#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

constexpr std::array<std::string_view, 7> kKeyTypes = {"string", "list", "set", "zset", "hash", "stream", "ReJSON-RL"};

// An ACL refusal arrives as an error reply whose text begins with NOPERM; other errors give false.
bool starts_noperm(const RespValue& value) {
  const auto* error = as_error(value);
  return error && error->text.starts_with("NOPERM");
}

}  // namespace

const std::string* reply_bytes(const RespValue& value) {
  if (const auto* s = std::get_if<RespSimple>(&value.v)) return &s->text;
  if (const auto* b = std::get_if<RespBulk>(&value.v)) return &b->bytes;
  return nullptr;
}

// Twenty digits is the length of the largest unsigned 64-bit number, 18446744073709551615; the
// value itself is not checked, so twenty nines pass too.
bool is_cursor_text(std::string_view text) {
  return !text.empty() && text.size() <= 20 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

ScanRequest check_scan_arguments(std::string cursor, std::optional<std::string> pattern,
                                 std::optional<std::string> type_filter, std::optional<std::uint64_t> count) {
  if (!is_cursor_text(cursor)) throw request_error(texts::kBadScanCursor);
  ScanRequest request;
  request.cursor = std::move(cursor);
  request.pattern = pattern && !pattern->empty() ? std::move(*pattern) : "*";
  if (request.pattern.size() > 1024) throw request_error(texts::kPatternTooLong);
  if (type_filter) {
    if (std::ranges::find(kKeyTypes, *type_filter) == kKeyTypes.end()) throw request_error(texts::kChooseKeyType);
    request.type = std::move(type_filter);
  }
  // No count gives 200, 0 gives 1 and 9000 gives 500.
  request.count = std::to_string(std::clamp<std::uint64_t>(count.value_or(200), 1, 500));
  return request;
}

KeyName key_name_from_bytes(std::string_view bytes) {
  KeyName name;
  if (is_valid_utf8(bytes)) name.text = std::string(bytes);
  name.base64 = encode_base64(bytes);
  return name;
}

std::pair<std::string, std::vector<RespValue>> map_scan_reply(RespValue reply) {
  auto* items = std::get_if<RespArray>(&reply.v);
  if (!items || items->size() != 2) throw connection_error(texts::kUnexpectedScanReply);
  // "0" is the cursor that ends a scan, so a reply whose cursor is not a string finishes the
  // listing.
  std::string cursor = reply_as_string((*items)[0]).value_or("0");
  if (!reply_bytes((*items)[0])) cursor = "0";
  std::vector<RespValue> elements;
  if (auto* list = std::get_if<RespArray>(&(*items)[1].v)) elements = std::move(*list);
  return {std::move(cursor), std::move(elements)};
}

Task<ScanPage> scan_keys(CacheConnection& connection, ScanRequest request) {
  Command scan{"SCAN", request.cursor, "MATCH", request.pattern, "COUNT", request.count};
  if (request.type) {
    scan.push_back("TYPE");
    scan.push_back(*request.type);
  }
  // The keys past the cap are read and dropped as they arrive, so a reply of any length costs
  // no more memory than the cap.
  struct ItemLimit {
    ReplyReader& reader;
    std::size_t before;
    // Runs on every way out of the coroutine, so a send_read that throws still leaves the
    // connection's reader with its old limit.
    ~ItemLimit() { reader.set_item_limit(before); }
  } limit{connection.reader(), connection.reader().item_limit()};
  connection.reader().set_item_limit(kMaxKeysPerScanReply);
  // The count runs on across replies; without this an earlier drop would mark this page as cut.
  connection.reader().reset_items_dropped();
  auto reply = co_await connection.send_read(std::move(scan));
  const bool cut = connection.reader().items_dropped() > 0;
  connection.reader().set_item_limit(limit.before);
  auto [cursor, elements] = map_scan_reply(std::move(reply));
  ScanPage page;
  page.cursor = std::move(cursor);
  page.cut = cut;
  std::vector<std::string> names;
  for (const auto& element : elements) {
    if (const auto* bytes = reply_bytes(element)) names.push_back(*bytes);
  }
  // SCAN can return no keys with a nonzero cursor, so the empty page still carries the cursor to
  // go on from.
  if (names.empty()) co_return page;
  std::vector<Command> lookups;
  lookups.reserve(names.size() * 2);
  for (const auto& name : names) {
    // Each name takes two slots in order: name 3 has its type in reply 6 and its time to live in
    // reply 7.
    lookups.push_back({"TYPE", name});
    lookups.push_back({"PTTL", name});
  }
  const auto replies = co_await connection.send_reads(std::move(lookups));
  for (std::size_t i = 0; i < names.size(); ++i) {
    ScannedKey key;
    key.key = key_name_from_bytes(names[i]);
    const RespValue* type = 2 * i < replies.size() ? &replies[2 * i] : nullptr;
    const RespValue* ttl = 2 * i + 1 < replies.size() ? &replies[2 * i + 1] : nullptr;
    key.noAccess = (type && starts_noperm(*type)) || (ttl && starts_noperm(*ttl));
    if (type && reply_bytes(*type)) {
      auto text = repair_utf8(*reply_bytes(*type));
      // TYPE answers "none" for a key that expired or was deleted since the SCAN; such a key stays
      // listed without a type.
      if (text != "none") key.type = std::move(text);
    }
    if (ttl && !as_error(*ttl)) {
      // PTTL gives -1 for a key without expiry and -2 for a missing one; both leave ttlMs empty.
      if (auto ms = reply_as_integer(*ttl); ms && *ms >= 0) key.ttlMs = *ms;
    }
    page.keys.push_back(std::move(key));
  }
  co_return page;
}

Json to_json(const KeyName& name) {
  Json j = Json::object();
  j["text"] = name.text ? Json(*name.text) : Json(nullptr);
  j["base64"] = name.base64;
  return j;
}

Json to_json(const ScanPage& page) {
  Json keys = Json::array();
  for (const auto& key : page.keys) {
    Json k = Json::object();
    k["key"] = to_json(key.key);
    k["type"] = key.type ? Json(*key.type) : Json(nullptr);
    k["ttlMs"] = key.ttlMs ? Json(*key.ttlMs) : Json(nullptr);
    k["noAccess"] = key.noAccess;
    keys.push_back(std::move(k));
  }
  Json j = Json::object();
  j["cursor"] = page.cursor;
  j["keys"] = std::move(keys);
  j["cut"] = page.cut;
  return j;
}

}  // namespace calderix::valkey
