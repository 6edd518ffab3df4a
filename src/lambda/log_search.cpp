/*
 * Turns one log search into a bounded run of FilterLogEvents calls and answers with a JSON page
 * and a token to go on from. search_lambda_logs checks the input before it loads any AWS
 * configuration, then passes a SearchRequest to oldest_first or newest_first. Both read through
 * filter_log_events_page, which reshapes events and turns AWS errors into user texts, and both
 * finish in page_answer. No search position is kept here between calls: it travels in the token,
 * so a token only fits a call with the same range, order, pattern and streams.
 */
#include "lambda/log_search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "logs/log_names.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::lambda {

namespace {

const char kBadToken[] = "The search continuation token is not valid. Run the search again.";
const char kSearchPermission[] = "logs:FilterLogEvents on the log group";
constexpr std::uint32_t kDefaultLimit = 500;
constexpr std::uint32_t kMaxLimit = 1000;
constexpr std::size_t kMaxTokenBytes = 4096;
constexpr std::size_t kMaxPatternBytes = 1024;
constexpr std::size_t kMaxStreams = 100;
// Calls allowed per search. FilterLogEvents may answer with few or no events and still give a
// token, so a rare pattern over a long range needs a stop other than the event limit.
constexpr int kOldestFirstRequests = 8;
constexpr int kNewestFirstRequests = 16;
// Window sizes are in milliseconds. A window of this size is no longer halved, however many events
// it holds.
constexpr std::int64_t kMinWindow = 1000;
constexpr std::int64_t kFirstWindowMax = 300'000;
// The largest page FilterLogEvents accepts, used for windows that cannot be halved and so must be
// read through.
constexpr int kDenseWindowPage = 10000;

struct SearchRequest {
  aws::ServiceClient client;
  std::string log_group;
  std::string pattern;
  StreamSelection streams;
  // Chooses the wording of errors only; the request sent to AWS is the same either way.
  bool lambda_mode = true;
};

// One answer of FilterLogEvents. An unset token means the asked span was read to its end; an empty
// events list alone does not.
struct EventsPage {
  std::vector<Json> events;
  std::optional<std::string> token;
};

// Matches the C0 controls except tab, then DEL and the C1 controls.
bool pattern_control(char32_t cp) { return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F); }

// Reads a number that must fill the whole text: "+5" gives 5, while "5x", "" and a value beyond 64
// bits give nothing. The plus sign is dropped by hand because from_chars does not accept one.
std::optional<std::int64_t> parse_int64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Undoes hex_lower for the window part of a token: "4a" gives 4 * 16 + 10 = 74, the letter J.
// Empty text is refused, so a token that ends in a bare colon is not valid.
std::optional<std::string> from_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Expects v >= 0 and by > 0. Dividing first finds the overflow before it happens; a window read
// from a token may already be near the 64-bit maximum.
std::int64_t saturating_times(std::int64_t v, std::int64_t by) {
  return v > std::numeric_limits<std::int64_t>::max() / by ? std::numeric_limits<std::int64_t>::max() : v * by;
}

// Reshapes one AWS event. Without a timestamp or a message text it is dropped; other missing
// fields get a default, so every event passed on has the same keys and types.
std::optional<Json> log_search_event_from_aws(const Json& e) {
  Json timestamp = logs::integer_field(e, "timestamp");
  Json message = logs::text_field(e, "message");
  if (timestamp.is_null() || !message.is_string()) return std::nullopt;
  Json id = logs::text_field(e, "eventId");
  Json stream = logs::text_field(e, "logStreamName");
  Json ingestion = logs::integer_field(e, "ingestionTime");
  Json out = Json::object();
  // sort_newest_first takes this field as a string reference, which would throw on null.
  out["eventId"] = id.is_string() ? id : Json("");
  out["timestamp"] = std::move(timestamp);
  out["ingestionTime"] = ingestion.is_null() ? Json(0) : ingestion;
  out["logStreamName"] = stream.is_string() ? stream : Json("");
  out["message"] = std::move(message);
  return out;
}

// Makes a single call for the span from..to, in milliseconds with both ends included. The request
// is held by reference across the suspension, so the caller must keep it alive until the task is
// done.
Task<EventsPage> filter_log_events_page(const SearchRequest& request, std::optional<std::string> token,
                                        std::int64_t from, std::int64_t to, std::int64_t page_size) {
  Json params = Json::object();
  params["logGroupName"] = request.log_group;
  params["startTime"] = from;
  params["endTime"] = to;
  if (!request.pattern.empty()) params["filterPattern"] = request.pattern;
  if (request.streams.names) params["logStreamNames"] = *request.streams.names;
  if (request.streams.prefix) params["logStreamNamePrefix"] = *request.streams.prefix;
  if (token) params["nextToken"] = *token;
  // FilterLogEvents takes a limit from 1 to 10000 only.
  params["limit"] = std::clamp<std::int64_t>(page_size, 1, 10000);
  Json answer;
  try {
    answer = co_await request.client.call("FilterLogEvents", std::move(params));
  } catch (const aws::AwsError& e) {
    // Lambda normally creates a function's log group when it first writes logs, so in lambda mode
    // a missing group is explained as a function not yet invoked.
    if (e.code() == "ResourceNotFoundException") {
      throw UserError(request.lambda_mode
                          ? "This function has no CloudWatch log group yet. Invoke it once, then search again."
                          : "This log group does not exist in this region, or it was deleted.");
    }
    throw UserError(insights_sdk_error_text(request.lambda_mode ? "search Lambda logs" : "search the log group",
                                            kSearchPermission, e));
  }
  EventsPage page;
  for (const Json& e : logs::array_field(answer, "events")) {
    if (auto event = log_search_event_from_aws(e)) page.events.push_back(std::move(*event));
  }
  Json next = logs::text_field(answer, "nextToken");
  if (next.is_string()) page.token = next.get<std::string>();
  co_return page;
}

// Latest first; equal times by event id, greater first.
void sort_newest_first(std::vector<Json>& events) {
  std::stable_sort(events.begin(), events.end(), [](const Json& a, const Json& b) {
    // Relies on log_search_event_from_aws for an integer timestamp and a string eventId in each
    // event.
    const auto ta = a["timestamp"].get<std::int64_t>(), tb = b["timestamp"].get<std::int64_t>();
    if (ta != tb) return ta > tb;
    return a["eventId"].get_ref<const std::string&>() > b["eventId"].get_ref<const std::string&>();
  });
}

// Tells why the page ended. With a token, a full page sets limited and a spent request budget sets
// partialScan: 500 of 500 events is limited, 120 events after the last allowed request is a
// partial scan. Without a token the range is finished and both are false.
Json page_answer(std::vector<Json> events, std::optional<std::string> token, bool limited, int requests,
                 const std::string& pattern) {
  Json out = Json::object();
  out["events"] = Json(std::move(events));
  out["nextToken"] = token ? Json(*token) : Json(nullptr);
  out["limited"] = token.has_value() && limited;
  out["partialScan"] = token.has_value() && !limited;
  out["requestsMade"] = requests;
  out["filterPattern"] = pattern;
  return out;
}

// Follows CloudWatch's token until the page is full, the token ends or the budget is spent. Each
// call asks only for what is missing: with a limit of 500 and 200 events held, the next asks for
// 300. CloudWatch's token then continues right after the last event taken.
Task<Json> oldest_first(const SearchRequest& request, std::int64_t start, std::int64_t end, std::uint32_t limit,
                        std::optional<std::string> token) {
  std::vector<Json> events;
  int requests = 0;
  do {
    ++requests;
    EventsPage page = co_await filter_log_events_page(request, token, start, end,
                                                      static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(events.size()));
    for (auto& e : page.events) events.push_back(std::move(e));
    token = std::move(page.token);
  } while (token && events.size() < limit && requests < kOldestFirstRequests);
  if (events.size() > limit) events.resize(limit);
  // Worked out in its own statement because events is moved in the call below, and the order in
  // which arguments are evaluated is not fixed.
  const bool full = events.size() >= limit;
  co_return page_answer(std::move(events), std::move(token), full, requests, request.pattern);
}

// FilterLogEvents cannot return the latest events first, so this reads a window that ends at the
// cursor, sorts it, and moves the cursor to just before it. A window has to be read to its end
// before its newest events are known, which is why the window size follows the density of matches.
// Windows are kept whole, so a page may hold more events than the limit.
Task<Json> newest_first(const SearchRequest& request, std::int64_t start, std::int64_t end, std::uint32_t limit,
                        std::optional<NewestFirstToken> resume) {
  std::int64_t cursor = end;
  // The first window is the span of the range held between one second and five minutes: a
  // 20-second range starts at 20,000, a two-hour range at 300,000.
  std::int64_t window = std::clamp<std::int64_t>(end - start, kMinWindow, kFirstWindowMax);
  std::optional<std::string> carried;  // CloudWatch's token inside the window at the cursor
  if (resume) {
    cursor = resume->cursor;
    window = resume->window;
    carried = resume->window_token;
  }
  const auto wanted = static_cast<std::size_t>(limit);
  std::vector<Json> total;
  int requests = 0;
  while (cursor >= start && total.size() < wanted && requests < kNewestFirstRequests) {
    // Both ends are included, hence the + 1: cursor 10,000 with window 1,000 reads 9,001 to
    // 10,000, and the next cursor is 9,000. No millisecond is read twice or left out.
    const std::int64_t window_start = std::max(cursor - window + 1, start);
    std::vector<Json> found;
    std::optional<std::string> token = std::move(carried);
    // A window entered with CloudWatch's token is read on from there: it is never halved,
    // since the token belongs to this window's span.
    const bool resumed = token.has_value();
    // A moved-from optional still holds a value. Without the reset, the next window or the final
    // token would carry a stale one.
    carried.reset();
    bool halved = false;
    for (;;) {
      ++requests;
      // Asks for one event more than wanted, to learn whether the window is too dense: with a
      // limit of 500, a 501st event proves it.
      const std::int64_t size = window <= kMinWindow ? kDenseWindowPage
                                                     : static_cast<std::int64_t>(wanted) + 1 -
                                                           static_cast<std::int64_t>(found.size());
      EventsPage page = co_await filter_log_events_page(request, token, window_start, cursor, size);
      for (auto& e : page.events) found.push_back(std::move(e));
      token = std::move(page.token);
      // Too many matches: the events read are thrown away and the newer half is read instead, from
      // the same cursor. From 300,000 the window goes to 150,000, then 75,000, but not below one
      // second. These calls still count against the budget; if it ends here, the token carries the
      // smaller window.
      if (!resumed && found.size() > wanted && window > kMinWindow) {
        window = std::max(window / 2, kMinWindow);
        halved = true;
        break;
      }
      if (!token) break;
      // A resumed window may stop as soon as the page is full, because its token can be carried on
      // again. A fresh window is left early only when the budget is spent.
      if (requests >= kNewestFirstRequests || (resumed && total.size() + found.size() >= wanted)) break;
    }
    if (halved) continue;
    // Each window lies wholly before the previous one, so sorting it by itself keeps total in
    // order.
    sort_newest_first(found);
    const std::size_t count = found.size();
    for (auto& e : found) total.push_back(std::move(e));
    if (token) {
      // The budget ended inside this window: what was read is kept and the next call goes on
      // from CloudWatch's token instead of reading the window again from its start.
      carried = std::move(token);
      // Leaves cursor and window untouched. The next call must work out the same window_start from
      // them, since CloudWatch's token belongs to exactly that span.
      break;
    }
    // Sparse windows grow so that quiet stretches cost few calls. With a limit of 500 and a window
    // of 300,000, no events gives 1,200,000, 200 events gives 600,000, and 250 or more leaves it
    // as it is.
    if (count == 0) {
      window = saturating_times(window, 4);
    } else if (2 * count < wanted) {
      window = saturating_times(window, 2);
    }
    // After the window that begins at start, this is start - 1, which ends the loop and leaves the
    // answer without a token.
    cursor = window_start - 1;
  }
  std::optional<std::string> next;
  if (cursor >= start) next = newest_first_token_text(NewestFirstToken{cursor, window, carried});
  const bool full = total.size() >= wanted;
  co_return page_answer(std::move(total), std::move(next), full, requests, request.pattern);
}

}  // namespace

// Joins the two trimmed inputs: pattern ERROR and ID abc-1 give ERROR "abc-1", which matches
// events that contain both terms. Either may be empty; with both empty the result is empty and no
// filterPattern is sent.
std::string build_search_pattern(const std::string& pattern_in, const std::string& request_id_in) {
  const std::string pattern(trim_whitespace(pattern_in));
  const std::string id(trim_whitespace(request_id_in));
  if (pattern.size() > kMaxPatternBytes) throw UserError("Filter patterns are limited to 1024 characters.");
  for (std::size_t i = 0; i < pattern.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(pattern, i, &cp);
    // A byte that is not valid UTF-8 is stepped over, not refused; moving by one keeps the loop
    // from standing still.
    if (n == 0) {
      ++i;
      continue;
    }
    if (pattern_control(cp)) throw UserError("Filter patterns cannot contain control characters.");
    i += n;
  }
  if (id.empty()) return pattern;
  // With only letters, digits and hyphens, the ID needs no escaping inside the quotes added below.
  const bool id_ok = id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
                     });
  if (!id_ok) throw UserError("Request IDs contain only letters, digits and hyphens.");
  const std::string quoted = "\"" + id + "\"";
  if (pattern.empty()) return quoted;
  // Patterns that begin with { or [ describe the fields of JSON or space-delimited events, and a
  // term cannot simply be added behind them.
  bool plain = pattern.front() != '{' && pattern.front() != '[';
  // Each turn skips white space, looks at the first byte of a term, then skips the rest of it. So
  // ERROR ?WARN is refused, while what? passes. Terms marked with ? are alternatives, which a
  // required ID does not combine with.
  std::size_t i = 0;
  while (plain && i < pattern.size()) {
    while (i < pattern.size()) {
      char32_t cp = 0;
      const std::size_t n = utf8_sequence(pattern, i, &cp);
      if (n == 0 || !is_white_space(cp)) break;
      i += n;
    }
    if (i < pattern.size() && pattern[i] == '?') plain = false;
    while (i < pattern.size()) {
      char32_t cp = 0;
      const std::size_t n = utf8_sequence(pattern, i, &cp);
      if (n != 0 && is_white_space(cp)) break;
      i += n == 0 ? 1 : n;
    }
  }
  if (!plain) {
    throw UserError(
        "A request ID can only be combined with plain term patterns. Clear the filter pattern or the request ID.");
  }
  return fmt::format("{} {}", pattern, quoted);
}

// An empty list or prefix counts as not given. At most one of the two is set in the result, as
// FilterLogEvents does not take both; with neither set, the search covers all streams of the
// group.
StreamSelection check_stream_selection(const std::optional<std::vector<std::string>>& names_in,
                                       const std::optional<std::string>& prefix_in) {
  auto names = names_in && !names_in->empty() ? names_in : std::nullopt;
  auto prefix = prefix_in && !prefix_in->empty() ? prefix_in : std::nullopt;
  if (prefix) {
    if (names) throw UserError("Search by log stream names or by a stream prefix, not both.");
    if (!logs::is_valid_log_stream_name(*prefix)) throw UserError("Stream prefixes cannot contain : or * characters.");
    return {std::nullopt, prefix};
  }
  if (names) {
    const bool ok = names->size() <= kMaxStreams &&
                    std::all_of(names->begin(), names->end(), [](const std::string& n) {
                      return logs::is_valid_log_stream_name(n);
                    });
    if (!ok) throw UserError(fmt::format("Search up to {} valid log stream names.", kMaxStreams));
    return {names, std::nullopt};
  }
  return {};
}

// For example, nf1:1700:60000:6162 gives cursor 1700, window 60000 and the window token "ab".
// Without the third part the window is read from its start.
NewestFirstToken parse_newest_first_token(const std::string& token, std::int64_t start, std::int64_t end) {
  if (token.size() < 4 || token.compare(0, 4, "nf1:") != 0) throw UserError(kBadToken);
  std::string_view rest = std::string_view(token).substr(4);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) throw UserError(kBadToken);
  std::string_view window_text = rest.substr(colon + 1);
  std::optional<std::string> window_token;
  if (const auto second = window_text.find(':'); second != std::string_view::npos) {
    window_token = from_hex(window_text.substr(second + 1));
    if (!window_token) throw UserError(kBadToken);
    window_text = window_text.substr(0, second);
  }
  const auto cursor = parse_int64(rest.substr(0, colon));
  const auto window = parse_int64(window_text);
  // A cursor outside the range belongs to another search. newest_first gives out a token only
  // while its cursor is at or after start, with a window of at least kMinWindow.
  if (!cursor || !window || *cursor < start || *cursor > end || *window < kMinWindow) throw UserError(kBadToken);
  return {*cursor, *window, std::move(window_token)};
}

// The inverse of parse_newest_first_token. CloudWatch's token is written in hex so that a colon in
// it cannot be taken for a separator.
std::string newest_first_token_text(const NewestFirstToken& token) {
  std::string text = fmt::format("nf1:{}:{}", token.cursor, token.window);
  if (token.window_token) text += ":" + hex_lower(*token.window_token);
  return text;
}

// Checks run in a fixed order and the first refusal is thrown, before the configuration cache or
// AWS is used. An empty subject or "lambda" selects the Lambda wording of the messages.
Task<Json> search_lambda_logs(LogSearchArgs args, const Clock& clock, InsightsConfigCache& cache,
                              aws::ConfigLoader base) {
  const std::string subject(trim_whitespace(args.subject.value_or("")));
  const bool lambda_mode = subject.empty() || subject == "lambda";
  const std::string group(trim_whitespace(args.log_group));
  if (!logs::is_valid_log_group_name(group)) {
    throw UserError(lambda_mode ? "The Lambda log group name is not valid." : "The log group name is not valid.");
  }
  check_insights_time_range(args.start_time, args.end_time, clock.now_ms(),
                            lambda_mode ? kLambdaRangeTooOld : "Choose a range that starts within the last 455 days.");
  StreamSelection streams = check_stream_selection(args.log_stream_names, args.log_stream_name_prefix);
  std::string pattern = build_search_pattern(args.filter_pattern.value_or(""), args.request_id.value_or(""));
  const std::uint32_t limit = args.limit.value_or(kDefaultLimit);
  if (limit < 1 || limit > kMaxLimit) {
    throw UserError(fmt::format("Choose a page size between 1 and {} events.", kMaxLimit));
  }
  const bool newest = args.newest_first.value_or(false);
  // An empty token means the first page.
  std::optional<std::string> token = args.next_token && !args.next_token->empty() ? args.next_token : std::nullopt;
  if (token && token->size() > kMaxTokenBytes) throw UserError(kBadToken);
  std::optional<NewestFirstToken> resume;
  // Only a newest-first token is read here. An oldest-first token is CloudWatch's own and goes to
  // it unchanged.
  if (token && newest) resume = parse_newest_first_token(*token, args.start_time, args.end_time);
  aws::LoadedConfig loaded = co_await cache.get(std::move(args.profile), std::move(args.region), std::move(base));
  const SearchRequest request{aws::ServiceClient(std::move(loaded.config), aws::services::logs), group,
                              std::move(pattern), std::move(streams), lambda_mode};
  // The searches take request by reference, so they are awaited here instead of handing their task
  // to the caller: request lives in this coroutine and must outlast them.
  if (newest) co_return co_await newest_first(request, args.start_time, args.end_time, limit, std::move(resume));
  co_return co_await oldest_first(request, args.start_time, args.end_time, limit, std::move(token));
}

}  // namespace calderix::lambda
