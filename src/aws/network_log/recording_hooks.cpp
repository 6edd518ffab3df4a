/*
 * Follows one HTTP attempt from request to end in an AttemptRecorder, which does two independent
 * jobs: keeping the log entry current and reporting a refusal. begin appends the entry and forms
 * the refusal context; the response head, body chunks and end or failure then reach the same entry
 * by its id. Each update carries a new revision so that pollers see it. The refusal job depends on
 * denied_ and probing_, not on recording_, and so works with the log switched off.
 */
#include "aws/network_log/recording_hooks.hpp"

#include <chrono>

#include "aws/network_log/body_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "aws/network_log/refusal_check.hpp"
#include "aws/network_log/request_capture.hpp"
#include "core/files/app_log.hpp"

namespace calderix::aws {

namespace {

constexpr std::string_view kNotFullyRead = "Body was not fully read by the caller";

// Serves a single attempt and has no lock of its own; only the log it writes to is locked. begin
// must run before the other calls, as it sets the id, the start time and the refusal context they
// use.
class AttemptRecorder final : public AttemptObserver {
 public:
  AttemptRecorder(std::shared_ptr<NetworkLog> log, std::shared_ptr<const DeniedSink> denied, const Clock& clock)
      : log_(std::move(log)), denied_sink_(std::move(denied)), clock_(clock) {}

  ~AttemptRecorder() override {
    // A body dropped without the transport saying so still completes its entry and check.
    if (head_ && !finished_) finish(false);
  }

  // Forms the refusal context and, while the log's limit allows, records the request.
  void begin(const HttpRequest& request) {
    const std::string url = request.url();
    const auto raw_query = raw_query_of(url);
    // A request without a readable signing scope leaves denied_ empty, and its answer is then
    // never checked for a refusal.
    if (auto scope = signing_scope(find_header(request.headers, "authorization"), raw_query)) {
      denied_ = DeniedRequest{scope->service, request_operation(request, raw_query), request.context};
    }
    // Decided once per attempt. If the entry is evicted later, the updates find no such id and do
    // nothing.
    if (log_->limit() > 0) {
      recording_ = true;
      id_ = log_->next_id();
      // Also fills hidden_, which later keeps the response body out of the log as well.
      NetworkLogEntry entry = capture_request(request, hidden_);
      entry.id = id_;
      entry.rev = log_->next_rev();
      auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall_now().time_since_epoch());
      entry.startedAt = since_epoch.count() > 0 ? static_cast<std::uint64_t>(since_epoch.count()) : 0;
      log_->append(std::move(entry));
    }
    // Taken last, so the time spent capturing the request does not count as waiting for the
    // answer. Durations use the steady clock, which wall clock changes do not affect.
    start_ = clock_.steady_now();
  }

  void response_head(int status, const Headers& headers) override {
    head_ = true;
    // Kept for finish, which needs it to preview the body.
    if (const std::string* type = find_header(headers, "content-type")) content_type_ = *type;
    if (recording_) {
      const double ttfb = elapsed_ms();
      LogHeaders logged;
      logged.reserve(headers.size());
      for (const auto& [name, value] : headers) logged.push_back(redact_header(name, value));
      std::optional<std::string> request_id;
      // The first of these names that is present wins.
      for (const char* name : {"x-amzn-requestid", "x-amz-request-id", "x-amzn-request-id"}) {
        if (const std::string* v = find_header(headers, name)) {
          request_id = *v;
          break;
        }
      }
      const std::uint64_t rev = log_->next_rev();
      log_->update(id_, [&](NetworkLogEntry& e) {
        e.status = static_cast<std::uint16_t>(status);
        e.ttfbMs = ttfb;
        e.responseHeaders = std::move(logged);
        e.requestId = std::move(request_id);
        e.rev = rev;
      });
    }
    if (!denied_ || !may_be_refusal(status)) return;
    // When this header is present it settles the matter: with any other code the context is
    // dropped and the body is not searched.
    if (const std::string* errortype = find_header(headers, "x-amzn-errortype")) {
      if (is_refusal_code(errortype_code(*errortype))) report_refusal();
      denied_.reset();
      return;
    }
    probing_ = true;
  }

  void body_chunk(std::string_view bytes) override {
    // Counts every byte, while the two buffers below stop at their own limits, so the entry shows
    // the real size of a body kept only in part.
    total_ += bytes.size();
    if (recording_ && !hidden_ && captured_.size() < kBodyCaptureLimit) {
      captured_.append(bytes.substr(0, kBodyCaptureLimit - captured_.size()));
    }
    if (probing_ && probe_.size() < kRefusalProbeLimit) {
      // With 4000 bytes held and a chunk of 500, only the first 96 are added, up to the limit of
      // 4096.
      probe_.append(bytes.substr(0, kRefusalProbeLimit - probe_.size()));
    }
  }

  void done(bool complete) override { finish(complete); }

  void failed(const std::string& error_text) override {
    // Keeps the destructor from finishing the attempt again and turning the error into an ordinary
    // end.
    finished_ = true;
    if (!recording_) return;
    const double ms = elapsed_ms();
    std::string text = redact_secrets(error_text);
    const std::uint64_t rev = log_->next_rev();
    log_->update(id_, [&](NetworkLogEntry& e) {
      e.error = std::move(text);
      e.state = "error";
      e.ttfbMs = ms;
      e.durationMs = ms;
      e.rev = rev;
    });
  }

 private:
  double elapsed_ms() const {
    return std::chrono::duration<double, std::milli>(clock_.steady_now() - start_).count();
  }

  void report_refusal() {
    // Without a context, or with an empty sink, there is nothing to report.
    if (!denied_ || !*denied_sink_) return;
    try {
      (*denied_sink_)(*denied_);
    } catch (const std::exception& e) {
      app_log_warn("network", std::string("could not record a refused request: ") + e.what());
    }
    // Cleared even when the sink threw, so a refusal is handed over at most once.
    denied_.reset();
  }

  void finish(bool complete) {
    if (finished_) return;
    // Set before the work, so the destructor does nothing after done.
    finished_ = true;
    // Comes before the recording check, because refusals are reported with the log off too.
    if (probing_ && find_refusal_code(probe_)) report_refusal();
    if (!recording_) return;
    // The preview is made outside the log's lock; only the result is stored under it.
    const double ms = elapsed_ms();
    BodyPreview preview;
    if (total_ > 0 && hidden_) {
      preview.note = *hidden_;
    } else if (total_ > 0) {
      preview = preview_body(captured_, captured_.size(), total_, content_type_);
    }
    // Replaces whatever note was set above; the text captured so far is kept.
    if (!complete) preview.note = std::string(kNotFullyRead);
    const std::uint64_t rev = log_->next_rev();
    log_->update(id_, [&](NetworkLogEntry& e) {
      // Uses the status response_head stored: 404 gives "error", while 200 or no status gives
      // "done".
      e.state = e.status && *e.status >= 400 ? "error" : "done";
      e.responseSize = total_;
      e.durationMs = ms;
      e.responseBody = std::move(preview.text);
      e.responseBodyNote = std::move(preview.note);
      e.rev = rev;
    });
  }

  std::shared_ptr<NetworkLog> log_;
  std::shared_ptr<const DeniedSink> denied_sink_;
  const Clock& clock_;
  std::optional<DeniedRequest> denied_;
  bool recording_ = false;
  std::uint64_t id_ = 0;
  std::optional<std::string> hidden_;
  std::chrono::steady_clock::time_point start_{};
  bool head_ = false;
  bool finished_ = false;
  std::string content_type_;
  bool probing_ = false;
  std::string probe_;
  std::string captured_;
  std::uint64_t total_ = 0;
};

}  // namespace

// The sink is moved into shared ownership so that every recorder can hold it, as it holds the log.
// The clock is only pointed to and must outlive the hooks and their recorders.
RecordingHooks::RecordingHooks(std::shared_ptr<NetworkLog> log, DeniedSink denied, const Clock& clock)
    : log_(std::move(log)), denied_(std::make_shared<const DeniedSink>(std::move(denied))), clock_(&clock) {}

std::unique_ptr<AttemptObserver> RecordingHooks::request_built(const HttpRequest& request) {
  auto recorder = std::make_unique<AttemptRecorder>(log_, denied_, *clock_);
  try {
    recorder->begin(request);
  } catch (const std::exception& e) {
    app_log_warn("network", std::string("could not record a request: ") + e.what());
  }
  // Returned even when begin threw, with whatever it had set by then.
  return recorder;
}

}  // namespace calderix::aws
