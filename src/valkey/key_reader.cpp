/*
 * Reads one key for display and shapes it into JSON. read_key first asks for the metadata in one
 * batch; the type then decides which length command and which page command follow, and those two
 * share a batch when the page size can be guessed. Streams take their own path through
 * read_stream_body, which adds groups and consumers. Page replies are mostly moved into the
 * previews, so a reply is not to be read again once its preview is made.
 */
#include "valkey/key_reader.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "core/json/json_members.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

constexpr std::size_t kMaxGroups = 20;

// None for a missing reply or one that holds no bytes. The UTF-8 repair matters because the text
// goes into JSON, while the cache may hold arbitrary bytes.
std::optional<std::string> text_of(const RespValue* value) {
  if (!value || !reply_bytes(*value)) return std::nullopt;
  return repair_utf8(*reply_bytes(*value));
}

// An error reply gives none, so a refused command becomes a null field and does not fail the whole
// read.
std::optional<std::int64_t> integer_of(const RespValue* value) {
  if (!value || as_error(*value)) return std::nullopt;
  return reply_as_integer(*value);
}

Json or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json or_null(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// A name/value list as XINFO answers it: names lower-cased, a later name wins.
std::map<std::string, const RespValue*> name_values(const RespValue& reply) {
  // The map points into reply, which must stay alive and unmoved while the map is used.
  std::map<std::string, const RespValue*> out;
  const auto* items = as_array(reply);
  if (!items) return out;
  // Stepping by two with i + 1 in the bound drops a last name that has no value.
  for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
    const auto* name = reply_bytes((*items)[i]);
    if (!name) continue;
    out[ascii_lower(repair_utf8(*name))] = &(*items)[i + 1];
  }
  return out;
}

const RespValue* field_named(const std::map<std::string, const RespValue*>& fields, const std::string& name) {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : it->second;
}

// The preview of a reply this page owns: a bulk string's bytes become the text without a copy.
Json take_preview_json(RespValue& reply) {
  // Only bulk strings are worth taking over; the bytes are moved out and the reply is left without
  // them. Other kinds go through the copying preview.
  if (auto* bulk = std::get_if<RespBulk>(&reply.v)) {
    return s3::to_json(s3::take_value_preview(std::move(bulk->bytes), bulk->full_length));
  }
  return preview_json(reply);
}

// An array with room for n items.
Json array_with_room(std::size_t n) {
  Json j(Json::value_t::array);
  j.get_ref<Json::array_t&>().reserve(n);
  return j;
}

// The previews of a page's replies in order, each reply's bytes taken over.
Json preview_items(std::vector<RespValue>& elements) {
  Json out = array_with_room(elements.size());
  auto& items = out.get_ref<Json::array_t&>();
  for (auto& element : elements) items.push_back(take_preview_json(element));
  return out;
}

// {"field", "value"} records of a field/value list (HSCAN, a stream entry's fields), built in
// place: a page holds up to 500 of them.
Json field_pairs(std::vector<RespValue>& elements) {
  // Rounds up for an odd count: five elements make three records, the last one paired with the nil
  // below so that its value shows as null.
  Json out = array_with_room((elements.size() + 1) / 2);
  auto& items = out.get_ref<Json::array_t&>();
  RespValue nil{RespNil{}};
  for (std::size_t i = 0; i < elements.size(); i += 2) {
    auto& pair = items.emplace_back(Json::value_t::object).get_ref<Json::object_t&>();
    pair.reserve(2);
    append_member(pair, "field", take_preview_json(elements[i]));
    append_member(pair, "value", take_preview_json(i + 1 < elements.size() ? elements[i + 1] : nil));
  }
  return out;
}

// A missing or refused XINFO reply leaves the map empty, so the same five keys still appear, each
// with null.
Json stream_info_json(const RespValue* reply) {
  std::map<std::string, const RespValue*> fields;
  if (reply && !as_error(*reply)) fields = name_values(*reply);
  auto entry_id = [&](const std::string& name) -> std::optional<std::string> {
    const auto* value = field_named(fields, name);
    const auto* items = value ? as_array(*value) : nullptr;
    // An entry is an array with its ID first. A stream without entries has no such array here,
    // which gives a null ID.
    if (!items || items->empty()) return std::nullopt;
    return text_of(&items->front());
  };
  Json info = object_with_room(5);
  info["length"] = or_null(integer_of(field_named(fields, "length")));
  info["lastGeneratedId"] = or_null(text_of(field_named(fields, "last-generated-id")));
  info["firstId"] = or_null(entry_id("first-entry"));
  info["lastId"] = or_null(entry_id("last-entry"));
  info["groups"] = or_null(integer_of(field_named(fields, "groups")));
  return info;
}

// The part before the dash of a stream ID is a time in milliseconds: "1700000000000-5" gives
// 1700000000000. Without a dash, find returns npos and the whole text is parsed.
std::optional<std::int64_t> id_time(const std::string& id) {
  return parse_length(std::string_view(id).substr(0, id.find('-')));
}

// Sets the connection's bulk capture limit for one read and puts the usual one back after it.
struct CaptureLimit {
  ReplyReader& reader;
  CaptureLimit(ReplyReader& r, std::size_t limit) : reader(r) { reader.set_capture_limit(limit); }
  // Runs also when the awaited send throws, so a raised limit does not carry over to later reads
  // on this connection. It sets the default and not the earlier value, so two of these must not be
  // nested.
  ~CaptureLimit() { reader.set_capture_limit(kDefaultCaptureLimit); }
};

// Pages run from the newest entry to the oldest. The connection is used for up to three round
// trips: the entries, then the stream's and its groups' details, then the consumers of those
// groups.
Task<Json> read_stream_body(CacheConnection& connection, const std::string& key, const KeyRequest& request,
                            std::uint64_t page_size) {
  std::string end = "+";
  if (request.before) {
    if (!is_valid_stream_id(*request.before)) throw request_error(texts::kBadStreamPosition);
    // The "(" makes the bound exclusive, so the last entry of the previous page is not shown
    // twice. The ID is checked first because it goes into the command as given.
    end = "(" + *request.before;
  }
  Command range{"XREVRANGE", key, end, "-", "COUNT", std::to_string(page_size)};
  auto reply = co_await connection.send_read(std::move(range));
  Json entries = Json::array();
  std::optional<std::string> last_id;
  if (auto* items = std::get_if<RespArray>(&reply.v)) {
    entries.get_ref<Json::array_t&>().reserve(items->size());
    for (auto& element : *items) {
      auto* parts = std::get_if<RespArray>(&element.v);
      // An element without a readable ID is skipped, since the ID is what the next page starts
      // from.
      if (!parts || parts->empty() || !reply_bytes(parts->front())) continue;
      const auto id = repair_utf8(*reply_bytes(parts->front()));
      Json entry = object_with_room(3);
      auto& members = entry.get_ref<Json::object_t&>();
      append_member(members, "id", Json(id));
      append_member(members, "timeMs", or_null(id_time(id)));
      // The entry's fields are this page's own: their bytes are taken, not copied.
      auto* fields = parts->size() > 1 ? std::get_if<RespArray>(&(*parts)[1].v) : nullptr;
      // field_pairs takes a changeable reference, so an entry without a field list needs a real
      // empty vector to pass.
      std::vector<RespValue> none;
      append_member(members, "fields", field_pairs(fields ? *fields : none));
      entries.push_back(std::move(entry));
      last_id = id;
    }
  }
  // A full page is taken to mean that more may follow. A stream of exactly 100 entries read with
  // page size 100 therefore gives a nextBefore that leads to an empty page, and that page ends the
  // paging. The check for no entries also guarantees that last_id is set where it is used below.
  const bool full_page = !entries.empty() && entries.size() >= page_size;

  std::vector<Command> info_asks{{"XINFO", "STREAM", key}, {"XINFO", "GROUPS", key}};
  auto infos = co_await connection.send_reads(std::move(info_asks));
  Json groups = Json::array();
  Json groups_error = nullptr;
  std::vector<std::string> group_names;
  if (infos.size() > 1) {
    // A refusal to list the groups is reported beside the entries and does not throw, so the
    // entries already read are still shown.
    if (const auto* error = as_error(infos[1])) {
      groups_error = std::string(cache_error_reply(error->text).what());
    } else if (const auto* items = as_array(infos[1])) {
      for (const auto& element : *items) {
        if (group_names.size() >= kMaxGroups) break;
        const auto fields = name_values(element);
        auto name = text_of(field_named(fields, "name"));
        // Skipping before either push keeps groups and group_names in step: index i must mean the
        // same group in both, because the consumer replies are matched by position.
        if (!name) continue;
        Json group = object_with_room(6);
        group["name"] = *name;
        group["consumers"] = or_null(integer_of(field_named(fields, "consumers")));
        group["pending"] = or_null(integer_of(field_named(fields, "pending")));
        group["lastDeliveredId"] = or_null(text_of(field_named(fields, "last-delivered-id")));
        group["lag"] = or_null(integer_of(field_named(fields, "lag")));
        // Set now so that the key is an array even when this group's consumers cannot be read.
        group["consumerList"] = Json::array();
        groups.push_back(std::move(group));
        group_names.push_back(std::move(*name));
      }
    }
  }
  if (!group_names.empty()) {
    std::vector<Command> asks;
    for (const auto& name : group_names) asks.push_back({"XINFO", "CONSUMERS", key, name});
    const auto consumers = co_await connection.send_reads(std::move(asks));
    for (std::size_t i = 0; i < consumers.size() && i < groups.size(); ++i) {
      const auto* items = as_array(consumers[i]);
      // A refusal for one group leaves just that group's list empty.
      if (!items) continue;
      for (const auto& element : *items) {
        const auto fields = name_values(element);
        auto name = text_of(field_named(fields, "name"));
        if (!name) continue;
        Json consumer = object_with_room(3);
        consumer["name"] = *name;
        consumer["pending"] = or_null(integer_of(field_named(fields, "pending")));
        consumer["idleMs"] = or_null(integer_of(field_named(fields, "idle")));
        groups[i]["consumerList"].push_back(std::move(consumer));
      }
    }
  }

  Json body = object_with_room(6);
  body["kind"] = "stream";
  body["entries"] = std::move(entries);
  body["nextBefore"] = full_page ? Json(*last_id) : Json(nullptr);
  body["info"] = stream_info_json(infos.empty() ? nullptr : &infos[0]);
  body["groups"] = std::move(groups);
  body["groupsError"] = std::move(groups_error);
  co_return body;
}

}  // namespace

// For 1,000 items in 100,000,000 bytes the average is 100,000 bytes, the budget is 4194304 /
// 100000 = 41 items, and a limit of 500 is lowered to 41. For 2 items in 16 MiB the division gives
// 0, which the floor raises to 10; a wanted size below 10 still wins through the final min.
std::uint64_t key_page_size(std::optional<std::int64_t> length, std::optional<std::int64_t> memory_bytes,
                            std::optional<std::uint64_t> limit) {
  std::uint64_t budget = 500;
  // An unknown or zero length or memory leaves the budget at 500, so the wanted size alone
  // decides; this also keeps the division away from a zero length.
  if (length && memory_bytes && *length >= 1 && *memory_bytes >= 1) {
    // At least 1, because a key with fewer bytes than items would give 0 here and the next line
    // divides by it.
    const auto per_item = std::max<std::uint64_t>(static_cast<std::uint64_t>(*memory_bytes) / static_cast<std::uint64_t>(*length), 1);
    budget = std::max<std::uint64_t>(kKeyPageBudget / per_item, 10);
  }
  const auto wanted = limit ? std::clamp<std::uint64_t>(*limit, 1, 500) : 100;
  return std::min(budget, wanted);
}

// The stop index is inclusive: offset 200 with page size 100 gives 200 to 299.
std::optional<IndexRange> page_index_range(std::uint64_t offset, std::uint64_t page_size) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The order of the tests matters with unsigned numbers: page_size - 1 would wrap for 0, and kMax
  // - offset would wrap for an offset above kMax.
  if (page_size == 0 || offset > kMax || page_size - 1 > kMax - offset) return std::nullopt;
  return IndexRange{static_cast<std::int64_t>(offset), static_cast<std::int64_t>(offset + page_size - 1)};
}

// With offset 200 and page size 100, a length of 300 gives none and a length of 301 gives 300. An
// unknown or negative length counts as 0, so there is no next page.
std::optional<std::uint64_t> next_page_offset(std::uint64_t offset, std::uint64_t page_size,
                                              std::optional<std::int64_t> length) {
  // Checked before the addition, which would otherwise wrap round to a small offset and send the
  // reader back to the start.
  if (page_size > std::numeric_limits<std::uint64_t>::max() - offset) return std::nullopt;
  const auto next = offset + page_size;
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(length.value_or(0), 0));
  if (next < total) return next;
  return std::nullopt;
}

// Accepts "1700000000000" and "1700000000000-0". "5-", "-5" and "1-2-3" fail, the last because its
// second part still holds a dash.
bool is_valid_stream_id(std::string_view text) {
  auto digits = [](std::string_view part) {
    // Twenty digits is the width of the largest unsigned 64-bit number.
    return !part.empty() && part.size() <= 20 && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return digits(text);
  return digits(text.substr(0, dash)) && digits(text.substr(dash + 1));
}

s3::ValuePreview reply_to_value_preview(const RespValue& reply) {
  // The bytes held can be fewer than the value has because of the capture limit, so the full
  // length goes along with them.
  if (const auto* bulk = std::get_if<RespBulk>(&reply.v)) return s3::encode_value_preview(bulk->bytes, bulk->full_length);
  if (const auto* simple = std::get_if<RespSimple>(&reply.v)) {
    return s3::encode_value_preview(simple->text, simple->text.size());
  }
  if (const auto* n = std::get_if<std::int64_t>(&reply.v)) {
    const auto text = std::to_string(*n);
    return s3::encode_value_preview(text, text.size());
  }
  // Nil, arrays and errors all end here and show as null.
  s3::ValuePreview none;
  none.encoding = "null";
  return none;
}

Json preview_json(const RespValue& reply) { return s3::to_json(reply_to_value_preview(reply)); }

// key and request are taken by value because the coroutine suspends while it still needs them; the
// connection is a reference and must outlive the task. Only a refused TYPE, length or guessed page
// throws directly here; the other metadata is left empty when refused.
Task<KeyDetail> read_key(CacheConnection& connection, std::string key, KeyRequest request) {
  std::vector<Command> meta_asks{{"TYPE", key}, {"PTTL", key}, {"OBJECT", "ENCODING", key}, {"MEMORY", "USAGE", key}};
  auto meta = co_await connection.send_reads(std::move(meta_asks));
  // A batch that came back short gives a null pointer, which the helpers treat like a refused
  // reply.
  auto at = [&meta](std::size_t i) -> const RespValue* { return i < meta.size() ? &meta[i] : nullptr; };

  KeyDetail detail;
  detail.key = key_name_from_bytes(key);
  detail.type = "none";
  if (const auto* type = at(0)) {
    if (const auto* error = as_error(*type)) throw cache_error_reply(error->text);
    if (auto text = text_of(type)) detail.type = std::move(*text);
  }
  // A missing permission adds a note for the user; other errors leave the memory empty without
  // one.
  if (const auto* memory = at(3); memory && as_error(*memory) && as_error(*memory)->text.starts_with("NOPERM")) {
    detail.notes.push_back(texts::kMemoryHidden);
  }
  // PTTL answers -1 for a key that does not expire and -2 for one that does not exist; both leave
  // ttlMs empty.
  if (auto ttl = integer_of(at(1)); ttl && *ttl >= 0) detail.ttlMs = ttl;
  if (const auto* encoding = at(2); encoding && !as_error(*encoding)) detail.encoding = reply_as_string(*encoding);
  detail.memoryBytes = integer_of(at(3));

  static const std::map<std::string, std::string> kLengthCommands = {
      {"string", "STRLEN"}, {"list", "LLEN"}, {"set", "SCARD"}, {"zset", "ZCARD"}, {"hash", "HLEN"}, {"stream", "XLEN"}};
  const auto& type = detail.type;
  const bool is_string = type == "string";
  const std::size_t capture = request.full ? kWholeValueCaptureLimit : kDefaultCaptureLimit;
  const std::string cursor = request.cursor.value_or("0");
  // The cursor is checked only for the types that use it, and before it can reach a command.
  if ((type == "hash" || type == "set") && !is_cursor_text(cursor)) throw request_error(texts::kBadPagePosition);
  const std::uint64_t offset = request.offset.value_or(0);
  // The command of the value page for that page size; none for a page that is empty by its
  // bounds, or a type whose page is read otherwise.
  auto page_command = [&](std::uint64_t page_size) -> std::optional<Command> {
    // GETRANGE includes its end index, so capture - 1 asks for exactly capture bytes.
    if (is_string) return Command{"GETRANGE", key, "0", std::to_string(capture - 1)};
    if (type == "hash" || type == "set") {
      return Command{type == "hash" ? "HSCAN" : "SSCAN", key, cursor, "COUNT", std::to_string(page_size)};
    }
    if (type == "list" || type == "zset") {
      const auto range = page_index_range(offset, page_size);
      if (!range) return std::nullopt;
      Command command{type == "list" ? "LRANGE" : "ZRANGE", key, std::to_string(range->start), std::to_string(range->stop)};
      // WITHSCORES makes the reply a flat list of member, score, member, score, while start and
      // stop still count members.
      if (type == "zset") command.push_back("WITHSCORES");
      return command;
    }
    return std::nullopt;
  };

  // The length and the value page go in one write when the page's size is already known, or
  // can be guessed safely: a string's page does not depend on it, and a key of at most the page
  // budget weighs no more than the budget whatever page is read of it. The page size is then
  // checked against the length; a guess that missed is read again at the right size.
  std::optional<RespValue> page_reply;
  if (auto it = kLengthCommands.find(type); it != kLengthCommands.end()) {
    // The size that results when nothing is known of the key: the clamped limit, or 100.
    const auto guess_size = key_page_size(std::nullopt, std::nullopt, request.limit);
    // Streams are left out because their page is read by read_stream_body. Unknown memory allows a
    // guess too, since the size cannot then be lowered by the length.
    const bool may_guess = type != "stream" && (is_string || !detail.memoryBytes || *detail.memoryBytes <= static_cast<std::int64_t>(kKeyPageBudget));
    std::vector<Command> asks{{it->second, key}};
    const auto guessed = may_guess ? page_command(guess_size) : std::nullopt;
    if (guessed) asks.push_back(*guessed);
    std::vector<RespValue> replies;
    {
      // The inner block ends the raised limit right after this batch, before a possible separate
      // page read sets its own.
      std::optional<CaptureLimit> raised;
      if (is_string && guessed) raised.emplace(connection.reader(), capture);
      replies = co_await connection.send_reads(std::move(asks));
    }
    if (replies.empty()) throw connection_error(texts::kNoReply);
    // A refused length stops the read before its page is looked at, as when it went alone.
    if (const auto* error = as_error(replies.front())) throw cache_error_reply(error->text);
    detail.length = reply_as_integer(replies.front()).value_or(0);
    detail.pageSize = key_page_size(detail.length, detail.memoryBytes, request.limit);
    // With no limit the guess is 100. A list of 50 items in 1,000,000 bytes has a budget of 209,
    // so the size stays 100 and the page is kept. With 2 items in the same memory the budget is
    // 10, so the guessed page is dropped and read again.
    if (guessed && replies.size() > 1 && (is_string || detail.pageSize == guess_size)) {
      if (const auto* error = as_error(replies[1])) throw cache_error_reply(error->text);
      page_reply = std::move(replies[1]);
    }
  } else {
    detail.pageSize = key_page_size(detail.length, detail.memoryBytes, request.limit);
  }
  // The page read on its own: its size was not known in time, or the guess missed.
  auto read_page = [&]() -> Task<std::optional<RespValue>> {
    // Moves the guessed reply out, so each branch below calls this no more than once per key.
    if (page_reply) co_return std::move(page_reply);
    auto command = page_command(detail.pageSize);
    // A page outside the index range sends no command, and the list and zset branch then shows it
    // as empty.
    if (!command) co_return std::nullopt;
    std::optional<CaptureLimit> raised;
    if (is_string) raised.emplace(connection.reader(), capture);
    co_return co_await connection.send_read(std::move(*command));
  };

  Json body = object_with_room(4);
  if (is_string) {
    auto reply = (co_await read_page()).value_or(RespValue{RespNil{}});
    const std::string* bytes = reply_bytes(reply);
    const std::string_view value = bytes ? std::string_view(*bytes) : std::string_view();
    // The length from STRLEN describes the whole string, while value holds at most capture bytes;
    // passing both lets the preview state the full size of a cut value.
    const std::uint64_t size = detail.length ? static_cast<std::uint64_t>(std::max<std::int64_t>(*detail.length, 0))
                                             : value.size();
    body["kind"] = "string";
    body["value"] = s3::to_json(s3::encode_value_preview(value, size));
  } else if (type == "hash" || type == "set") {
    auto [next, elements] = map_scan_reply((co_await read_page()).value_or(RespValue{RespNil{}}));
    body["kind"] = type;
    if (type == "hash") {
      body["entries"] = field_pairs(elements);
    } else {
      body["members"] = preview_items(elements);
    }
    // COUNT is only a hint to the cache, so a page can hold more or fewer items than pageSize,
    // even none. The scan is over when the cursor is 0, not when a page is empty.
    body["cursor"] = next;
  } else if (type == "list" || type == "zset") {
    std::vector<RespValue> elements;
    if (auto reply = co_await read_page()) {
      if (auto* items = std::get_if<RespArray>(&reply->v)) elements = std::move(*items);
    }
    body["kind"] = type;
    if (type == "list") {
      body["items"] = preview_items(elements);
    } else {
      Json members = array_with_room((elements.size() + 1) / 2);
      auto& items = members.get_ref<Json::array_t&>();
      for (std::size_t i = 0; i < elements.size(); i += 2) {
        auto& member = items.emplace_back(Json::value_t::object).get_ref<Json::object_t&>();
        member.reserve(2);
        append_member(member, "member", take_preview_json(elements[i]));
        // The score stays the text that the cache gave, so inf and -inf, which JSON numbers cannot
        // express, pass through.
        append_member(member, "score", Json(i + 1 < elements.size() ? text_of(&elements[i + 1]).value_or("") : ""));
      }
      body["members"] = std::move(members);
    }
    body["offset"] = offset;
    // Uses the length read before or together with the page, so items added later are not counted.
    const auto next = next_page_offset(offset, detail.pageSize, detail.length);
    body["nextOffset"] = next ? Json(*next) : Json(nullptr);
  } else if (type == "stream") {
    body = co_await read_stream_body(connection, key, request, detail.pageSize);
  } else if (type == "ReJSON-RL") {
    // ReJSON-RL is what TYPE answers for keys of the JSON module. It has no entry in
    // kLengthCommands, so the length stays null.
    Command get{"JSON.GET", key};
    auto reply = co_await connection.send_read(std::move(get));
    body["kind"] = "json";
    body["value"] = preview_json(reply);
  } else {
    // "none" is the answer of TYPE for a key that does not exist, for example one that expired
    // after it was listed. Other types still show their metadata.
    body["kind"] = type == "none" ? "missing" : "unknown";
  }
  detail.body = std::move(body);
  co_return detail;
}

// Takes the detail by value so that the body, which can be megabytes, is moved and not copied.
// Absent values are written as null, so the set of keys does not vary.
Json to_json(KeyDetail detail) {
  Json j = object_with_room(9);
  j["key"] = to_json(detail.key);
  j["type"] = detail.type;
  j["ttlMs"] = or_null(detail.ttlMs);
  j["encoding"] = or_null(detail.encoding);
  j["memoryBytes"] = or_null(detail.memoryBytes);
  j["length"] = or_null(detail.length);
  j["pageSize"] = detail.pageSize;
  j["body"] = std::move(detail.body);
  j["notes"] = std::move(detail.notes);
  return j;
}

}  // namespace calderix::valkey
