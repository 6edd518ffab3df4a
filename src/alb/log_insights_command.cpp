/*
 * Answers one request in a chain where each stage feeds the next: the load balancer's attributes
 * name the bucket and prefix, the day listings give the candidate keys, choose_files cuts them
 * down, and ReadingLoop streams and tallies what is left. Failures of the stages before the
 * reading end the request with a UserError, while a file that can't be downloaded or parsed is
 * only counted, unless no file could be read. The decoder of a file is shared with the transport's
 * thread under a mutex; the merged tally and counters are kept apart by a strand. One TallyBudget
 * spans the request's tallies, so the running tally is detached from it before the result is
 * built.
 */
#include "alb/log_insights_command.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>

#include "alb/alb_texts.hpp"
#include "alb/load_balancers.hpp"
#include "alb/log_request.hpp"
#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "aws/http/retry.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_fields.hpp"
#include "core/text/percent.hpp"
#include "core/text/white_space.hpp"

namespace calderix::alb {

namespace {

constexpr std::int64_t kLateSlack = 300000;  // a file ends up to 5 minutes after its last entry
// Bounds the listing of one day to 100 requests, hence at most 900 for the nine days that
// utc_days_between can return.
constexpr int kMaxPagesPerDay = 100;
constexpr int kGetAttempts = 3;

// A size that is missing, empty, negative, not decimal or too large becomes 0, not an error. The
// limit is tested before the multiplication: with n at most (UINT64_MAX - 9) / 10, n * 10 + 9
// still fits.
std::uint64_t listed_size(const Json& object) {
  const auto text = json::text(object, "Size");
  if (!text || text->empty() || text->front() == '-') return 0;
  std::uint64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Times are epoch milliseconds and both ends belong to the window: AccessLogObject drops only
// entries before start or after end.
struct Window {
  std::int64_t start = 0, end = 0, bucket_ms = 0;
};

// Lists the window's log files of one load balancer, day by day.
Task<std::vector<AccessLogFile>> list_log_files(const aws::ServiceClient& s3, const std::string& bucket,
                                                const std::string& prefix, const LoadBalancerArnParts& arn, Window w) {
  std::vector<AccessLogFile> matched;
  // Entries from just before the window's end can sit in a file stamped later, so a window ending
  // at 12:00 accepts files up to 12:05. The sum saturates instead of overflowing.
  const std::int64_t last = w.end > INT64_MAX - kLateSlack ? INT64_MAX : w.end + kLateSlack;
  const auto first_day = utc_days_between(w.start, w.start);
  // Runs to `last`, not to w.end: a window that ends at 23:58 also needs the next day's prefix, as
  // its slack reaches 00:03.
  for (const CivilDate& day : utc_days_between(w.start, last)) {
    const std::string day_prefix = day_log_prefix(prefix, arn, day);
    std::optional<std::string> start_after;
    // Only the first day can hold keys older than the window, so only there does the listing skip
    // ahead; later days are read from their beginning.
    if (!first_day.empty() && day == first_day.front()) start_after = first_day_start_after(day_prefix, w.start);
    std::optional<std::string> token;
    bool day_done = false;
    for (int page = 1; !day_done; ++page) {
      aws::RestRequest request;
      request.bucket = bucket;
      request.path = "/";
      request.query.emplace_back("list-type", "2");
      if (token) request.query.emplace_back("continuation-token", *token);
      request.query.emplace_back("prefix", day_prefix);
      if (start_after) request.query.emplace_back("start-after", *start_after);
      Json answer;
      std::exception_ptr failure;
      try {
        aws::RestResponse response = co_await s3.send(std::move(request));
        answer = response.xml();
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) throw UserError(alb_error_text(actions::kListBucket, failure));
      for (const Json* object : json::entries(json::member(answer, "Contents"))) {
        const auto key = json::text(*object, "Key");
        if (!key) continue;
        // Keys that share the prefix but don't parse as this load balancer's log files are passed
        // over.
        const auto end = log_file_end_time(*key, arn);
        if (!end) continue;
        // S3 lists keys in ascending order and the end time follows directly after the day prefix,
        // so once one key is past `last` the rest of the day is too. Setting day_done also stops
        // the paging, which the break alone would not.
        if (*end > last) {
          day_done = true;
          break;
        }
        if (*end < w.start) continue;
        matched.push_back({*key, listed_size(*object), *end});
      }
      token = json::text(answer, "NextContinuationToken");
      if (!token || token->empty() || page >= kMaxPagesPerDay) day_done = true;
    }
  }
  co_return matched;
}

// One object as it streams in: the sink feeds its decoder on the transport's thread.
struct StreamedObject {
  explicit StreamedObject(Window w, ObjectLimits limits) : object(w.start, w.end, w.bucket_ms, limits) {}
  // Guards the fields below: chunks arrive on the transport's thread, while the reading coroutine
  // looks at `fed` and `bytes` and finishes the object elsewhere.
  std::mutex mu;
  AccessLogObject object;
  std::uint64_t bytes = 0;
  // Set by the first chunk, whatever it holds; from then on the download may not be repeated.
  bool fed = false;
  bool stopped = false;  // the object needed no more: the rest of its body was not downloaded

  // Used as the request's sink. `bytes` counts compressed bytes, including the chunk at which the
  // decoder stopped, and the false result asks for no more of them.
  bool take(std::string_view chunk) {
    std::lock_guard lock(mu);
    fed = true;
    bytes += chunk.size();
    if (!object.feed(chunk)) stopped = true;
    return !stopped;
  }
};

// Either `tally` is set, or it is empty and `failure` holds the sentence for the page; the worker
// tells success from failure by `tally` alone.
struct FileOutcome {
  std::optional<AlbLogTally> tally;
  std::uint64_t bytes = 0;
  std::string failure;
};

// True when the response had a 2xx status and yet the call failed without a service error, so the
// trouble came after the headers. An exception_ptr can't be inspected directly, hence the rethrow.
// A 503 gives false and is left to retryable().
bool body_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return e.kind() != aws::AwsErrorKind::Service && e.http_status() >= 200 && e.http_status() < 300;
  } catch (...) {
    return false;
  }
}

bool retryable(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return aws::is_retryable_error(e);
  } catch (...) {
    return false;
  }
}

// Download and parse failures are returned in the outcome, not thrown: an exception leaving a
// worker would cancel the other workers joined to it by &&.
Task<FileOutcome> read_access_log_file(const aws::ServiceClient& s3, const std::string& bucket,
                                       const AccessLogFile& file, Window w, ObjectLimits limits,
                                       asio::thread_pool* pool) {
  const std::string& key = file.key;
  FileOutcome out;
  std::shared_ptr<StreamedObject> streamed;
  for (int attempt = 1;; ++attempt) {
    // A fresh decoder for each attempt. The sink holds its own reference, so the object lives as
    // long as the sink does, even after this coroutine has moved on to another attempt.
    streamed = std::make_shared<StreamedObject>(w, limits);
    aws::RestRequest request;
    request.bucket = bucket;
    request.path = "/" + percent_encode(key, true);
    aws::CallOptions options;
    // The body is tallied as it arrives, so a second attempt would count it twice: attempts are
    // made here, and only while nothing of the body has been read.
    options.max_attempts = 1;
    options.sink = [streamed](std::string_view chunk) { return streamed->take(chunk); };
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the retry below has to wait.
    std::exception_ptr failure;
    try {
      co_await s3.send(std::move(request), std::move(options));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) break;
    const bool fed = [&] {
      std::lock_guard lock(streamed->mu);
      return streamed->fed;
    }();
    if (fed || body_failure(failure)) {
      out.failure = "Could not download an access-log file. Try again.";
      co_return out;
    }
    // With three attempts, failures of the first and second may be retried; a third failure, or
    // one that is not retryable, is reported at once.
    if (attempt < kGetAttempts && retryable(failure)) {
      const auto& config = s3.config();
      // One generator per thread needs no lock. There is no co_await between naming it and drawing
      // from it, so the coroutine can't change threads in between.
      static thread_local std::mt19937 random{std::random_device{}()};
      const double jitter = std::uniform_real_distribution<double>(0, 1)(random);
      const auto delay = aws::backoff_delay(config.retry, attempt, config.timers.jitter ? config.timers.jitter() : jitter);
      if (config.timers.sleep) co_await config.timers.sleep(delay);
      else co_await sleep_for(delay);
      continue;
    }
    out.failure = alb_error_text(actions::kReadLogFiles, failure);
    co_return out;
  }
  // Moves the tally out of the object, so it may run only once per object. The captured reference
  // keeps the object alive while a pool thread works on it.
  auto finish = [streamed] {
    std::lock_guard lock(streamed->mu);
    return streamed->object.finish();
  };
  std::exception_ptr failure;
  try {
    if (pool) out.tally = co_await run_blocking(*pool, finish);
    else out.tally = finish();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    out.tally.reset();
    out.failure = "Could not parse an access-log file.";
    co_return out;
  }
  // Taken only after finish() has released the same mutex, which is not recursive. For the sizes
  // below: an object listed at 50 MB and stopped after 10 MB counts as 50 MB, and as 10 MB if its
  // listed size was unreadable and became 0.
  std::lock_guard lock(streamed->mu);
  // An object read only in part (it ran past the decompressed limit, or is not gzip) is still
  // the object's bytes: the listing's size, when it knows more than was downloaded.
  out.bytes = streamed->stopped ? std::max(streamed->bytes, file.size) : streamed->bytes;
  co_return out;
}

// The reading loop: up to 16 reads at once, each finished read merged and reported in turn. Runs
// on one strand, so the workers never touch the shared state at the same time.
struct ReadingLoop {
  // The references point at locals of get_alb_log_insights, which awaits run() to its end before
  // they go out of scope.
  const aws::ServiceClient& s3;
  const std::string& bucket;
  const std::vector<AccessLogFile>& files;
  Window window;
  const InsightsDeps& deps;
  const std::string& request_id;
  // The limits of each object, with the request's one budget for the tables of every read in
  // flight and of the running tally.
  ObjectLimits limits;
  std::size_t next = 0;
  AlbLogTally running;
  std::uint64_t files_read = 0, files_failed = 0, bytes_read = 0, lines_parsed = 0;
  std::optional<std::string> first_failure;

  // Failed files count as done too, so the progress reaches the total even when some reads fail.
  void report() {
    if (!deps.progress) return;
    deps.progress({request_id, "downloading", files_read + files_failed, files.size(), bytes_read});
  }

  // The test of `next` and its increment have no co_await between them, so on the strand no two
  // workers take the same file. With 20 files, 16 start at once and the other four go to whichever
  // workers finish first.
  Task<void> worker() {
    while (next < files.size()) {
      const AccessLogFile& file = files[next++];
      FileOutcome outcome = co_await read_access_log_file(s3, bucket, file, window, limits, deps.pool);
      if (outcome.tally) {
        ++files_read;
        bytes_read += outcome.bytes;
        lines_parsed += outcome.tally->lines_parsed;
        running.merge(std::move(*outcome.tally));
      } else {
        ++files_failed;
        // First by completion, not by position in `files`.
        if (!first_failure) first_failure = std::move(outcome.failure);
      }
      report();
    }
  }

  Task<void> run() {
    using namespace asio::experimental::awaitable_operators;
    // Completes when all 16 workers have returned. With three files, 13 of them find nothing left
    // and return immediately.
    co_await (worker() && worker() && worker() && worker() && worker() && worker() && worker() && worker() &&
              worker() && worker() && worker() && worker() && worker() && worker() && worker() && worker());
  }
};

}  // namespace

Task<AlbLogInsights> get_alb_log_insights(InsightsArgs args, InsightsDeps deps) {
  const Clock& clock = deps.clock ? *deps.clock : system_clock();
  InsightsRequest request{std::string(trim_whitespace(args.arn)), args.request_id, args.start_ms, args.end_ms};
  // Comes before any network call, and bounds the window so that the subtraction for the bucket
  // width below can't overflow.
  const LoadBalancerArnParts arn = check_insights_request(request, clock);

  aws::LoadedConfig loaded = co_await aws::load_profile_sdk_config(std::string(trim_whitespace(args.profile)),
                                                                    std::string(trim_whitespace(args.region)), deps.base);
  // Both service clients are built from the loaded configuration, so a region other than the ARN's
  // is refused before they are used.
  if (loaded.region != arn.region) throw UserError("This load balancer is in another region. Switch the region and try again.");

  aws::ServiceClient elb(loaded.config, aws::services::elbv2);
  Json attributes;
  std::exception_ptr failure;
  try {
    Json params = Json::object();
    params["LoadBalancerArn"] = request.arn;
    attributes = attribute_list(co_await elb.call("DescribeLoadBalancerAttributes", std::move(params)));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(alb_error_text(actions::kReadAttributes, failure));
  const AccessLogSettings settings = access_logs_from_attributes(attributes);
  if (!settings.enabled || !settings.bucket) throw UserError("Access logs are turned off for this load balancer.");
  const std::string bucket = *settings.bucket;
  const std::string prefix = settings.prefix.value_or("");

  const auto progress = [&](std::string phase, std::uint64_t done, std::uint64_t total, std::uint64_t bytes) {
    if (deps.progress) deps.progress({args.request_id, std::move(phase), done, total, bytes});
  };
  const Window window{args.start_ms, args.end_ms, timeline_bucket_ms(args.end_ms - args.start_ms)};
  aws::ServiceClient s3(loaded.config, aws::services::s3);
  progress("listing", 0, 0, 0);
  FileChoice choice = choose_files(co_await list_log_files(s3, bucket, prefix, arn, window));

  progress("downloading", 0, choice.files.size(), 0);
  ObjectLimits limits = deps.limits;
  // A budget given by the caller is kept; otherwise this request gets its own, shared through the
  // copies of `limits` that the reads receive.
  if (!limits.budget) limits.budget = std::make_shared<TallyBudget>(kRequestTableBytes);
  ReadingLoop loop{s3, bucket, choice.files, window, deps, args.request_id, limits};
  loop.running.use_budget(limits.budget.get());
  // With no files the loop is skipped and the answer is built from an empty tally, without an
  // error.
  if (!choice.files.empty()) {
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    co_await asio::co_spawn(strand, loop.run(), asio::use_awaitable);
  }
  // Fails only when nothing at all was read. One file read and 39 failed still gives an answer,
  // with the 39 in meta.files_failed.
  if (loop.files_read == 0 && loop.files_failed > 0) throw UserError(loop.first_failure.value_or("Could not read the access logs."));

  AlbLogMeta meta;
  meta.files_read = loop.files_read;
  meta.files_matched = choice.matched;
  meta.files_failed = loop.files_failed;
  meta.bytes_read = loop.bytes_read;
  meta.lines_parsed = loop.lines_parsed;
  meta.truncated = choice.truncated;
  meta.covered_from = choice.covered_from;
  meta.bucket = bucket;
  meta.prefix = prefix;
  meta.window_start = window.start;
  meta.window_end = window.end;
  meta.bucket_ms = window.bucket_ms;
  loop.running.use_budget(nullptr);  // the budget goes with this request
  co_return build_alb_log_insights(std::move(loop.running), std::move(meta));
}

}  // namespace calderix::alb
