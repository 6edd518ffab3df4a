/*
 * Invokes a Lambda function synchronously and returns the start of its answer.
 * invoke_lambda_function checks the payload, claims the invocation id, reads the function's
 * timeout to size its own wait, sends the request and keeps only as many answer bytes as are
 * shown. The claim and LambdaInvocations share one atomic flag per id, so cancel, called from
 * elsewhere, reaches both the check before sending and the running call. Claim's destructor frees
 * the id on return and on throw alike.
 */
#include "lambda/lambda_invoke.hpp"

#include <algorithm>

#include "aws/error_text.hpp"
#include "aws/http/retry.hpp"
#include "core/errors.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "lambda/lambda_texts.hpp"

namespace calderix::lambda {

namespace {
const char kInvokeAction[] = "invoke Lambda function";

// Lambda's own parser refuses 128 nested levels; the shared reader stops only past them.
constexpr std::size_t kMaxPayloadNesting = 127;

// A plain value counts 0, [] counts 1 and {"a":[1]} counts 2. It recurses once per level, so its
// stack use grows with the depth of the document.
std::size_t nesting(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const Json& child : value) deepest = std::max(deepest, nesting(child));
  return deepest + 1;
}

const std::string* header_text(const aws::Headers& headers, std::string_view name) {
  return aws::find_header(headers, name);
}

// The function's configured timeout in seconds, or none when it cannot be read (no
// permission for the read, say): the invocation itself then says what is wrong.
Task<std::optional<std::int64_t>> configured_timeout(const aws::ServiceClient& lambda, const std::string& function_arn) {
  aws::RestRequest request;
  request.path = "/2015-03-31/functions/" + percent_encode(function_arn) + "/configuration";
  std::optional<std::int64_t> seconds;
  try {
    // One attempt only: this read is a help, and retrying it would delay the invocation itself.
    const aws::RestResponse response = co_await lambda.send(std::move(request), {.max_attempts = 1});
    const Json doc = response.json();
    if (auto t = doc.find("Timeout"); t != doc.end() && t->is_number_integer()) seconds = t->get<std::int64_t>();
  } catch (const std::exception&) {
    seconds.reset();
  }
  co_return seconds;
}

// Holds an invocation id claimed for as long as the invocation runs.
class Claim {
 public:
  Claim(LambdaInvocations* registry, std::string id) : registry_(registry), id_(std::move(id)) {
    // When the id is already taken, begin throws and this object never comes to exist. Its
    // destructor then does not run, and the entry of the invocation that holds the id stays in
    // place.
    if (registry_ && !id_.empty()) flag_ = registry_->begin(id_);
  }
  ~Claim() {
    // The flag is set only if this object registered the id, so an empty id or a null registry
    // leaves nothing to release.
    if (flag_) registry_->end(id_);
  }
  // A copy would release the same id a second time, possibly after another invocation had claimed
  // it.
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }
  bool cancelled() const { return flag_ && flag_->load(); }

 private:
  // Not owned: the registry has to outlive the claim, whose destructor calls it.
  LambdaInvocations* registry_;
  std::string id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};
}  // namespace

// The shorter of the function's own timeout and longest_run, plus the margin. With a longest_run
// of 900 s, a timeout of 30 s gives 30 s plus the margin; an unknown, zero or negative timeout
// gives 900 s plus the margin.
std::chrono::milliseconds invoke_read_limit(std::optional<std::int64_t> timeout_seconds, const InvokeTimers& timers) {
  using std::chrono::milliseconds;
  milliseconds run = timers.longest_run;
  if (timeout_seconds && *timeout_seconds > 0 && milliseconds(*timeout_seconds * 1000) < run) {
    run = milliseconds(*timeout_seconds * 1000);
  }
  return run + timers.margin;
}

std::shared_ptr<std::atomic<bool>> LambdaInvocations::begin(const std::string& id) {
  std::lock_guard lock(mu_);
  // try_emplace leaves an existing entry and its flag untouched, so a duplicate id cannot reset a
  // running invocation.
  auto [it, fresh] = running_.try_emplace(id, std::make_shared<std::atomic<bool>>(false));
  if (!fresh) throw UserError("An invocation with this ID is already running.");
  return it->second;
}

void LambdaInvocations::end(const std::string& id) {
  std::lock_guard lock(mu_);
  running_.erase(id);
}

// Only sets the flag; the entry stays until end removes it, so the id cannot be reused while the
// cancelled call winds down. False means that no invocation with this id is running.
bool LambdaInvocations::cancel(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = running_.find(id);
  if (it == running_.end()) return false;
  it->second->store(true);
  return true;
}

const std::string& check_invoke_payload(const std::string& payload) {
  // The size is tested first, so an oversized payload is not parsed.
  if (payload.size() > kMaxInvokePayloadBytes) throw UserError("Lambda invocation payload must not exceed 6 MB");
  bool valid = true;
  try {
    valid = nesting(json::parse(payload)) <= kMaxPayloadNesting;
  } catch (const std::exception&) {
    valid = false;
  }
  if (!valid) throw UserError("Lambda invocation payload must be valid JSON");
  return payload;
}

Json shown_answer(std::string_view answer_bytes, bool longer_than_kept) {
  Json shown = Json::object();
  // The cut counts bytes and can split a multi-byte character, so the repair has to follow it.
  shown["payload"] = repair_utf8(answer_bytes.substr(0, kShownAnswerBytes));
  shown["payloadTruncated"] = longer_than_kept || answer_bytes.size() > kShownAnswerBytes;
  return shown;
}

Task<Json> invoke_lambda_function(aws::AwsProfileClientState& state, std::string profile, std::string function_arn,
                                  std::string payload, aws::ConfigLoader base, InvokeTimers timers,
                                  LambdaInvocations* invocations, std::string invocation_id) {
  check_invoke_payload(payload);
  // Taken after the payload check and held to the end of the coroutine, so the id covers the
  // preparation as well as the call.
  const Claim claim(invocations, std::move(invocation_id));
  const aws::ProfileClients clients = co_await aws::profile_clients(state, profile, std::move(base));
  const std::optional<std::int64_t> timeout = co_await configured_timeout(*clients.lambda, function_arn);
  // A cancel that arrived during the two awaits above stops here, before the function has been
  // started.
  if (claim.cancelled()) throw UserError(kInvocationCancelled);
  aws::RestRequest request;
  request.method = "POST";
  request.path = "/2015-03-31/functions/" + percent_encode(function_arn) + "/invocations";
  request.headers.emplace_back("X-Amz-Invocation-Type", "RequestResponse");
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(payload);
  // Only one byte past what is shown is kept: enough to know the answer was longer.
  auto kept = std::make_shared<std::string>();
  bool longer = false;
  aws::CallOptions options;
  options.effects = true;
  // A synchronous invocation normally sends nothing back until the function has finished, so the
  // idle limit has to cover the whole run and not just a network pause.
  options.idle_timeout = invoke_read_limit(timeout, timers);
  options.cancel = claim.flag();
  options.sink = [kept, &longer](std::string_view chunk) {
    // The kept text never grows past the shown size plus one, so this subtraction cannot wrap. If
    // 10 bytes were shown and 8 kept, room would be 3, and an 11th byte would mark the answer as
    // longer.
    const std::size_t room = kShownAnswerBytes + 1 - kept->size();
    kept->append(chunk.substr(0, room));
    if (kept->size() > kShownAnswerBytes) {
      longer = true;
      return false;
    }
    return true;
  };
  aws::RestResponse response;
  try {
    response = co_await clients.lambda->send(std::move(request), std::move(options));
  } catch (const aws::AwsError& e) {
    // The order decides the sentence: a cancel wins over whatever error the call raised. An
    // unknown outcome comes next, because the user must learn that the function may have run
    // before trying again.
    if (claim.cancelled()) throw UserError(kInvocationCancelled);
    if (aws::outcome_unknown(e)) throw UserError(kInvokeMayHaveRun);
    throw UserError(aws::profile_aws_error_text(profile, kInvokeAction, e));
  }
  Json answer = Json::object();
  answer["statusCode"] = response.status;
  const std::string* error = header_text(response.headers, "X-Amz-Function-Error");
  const std::string* version = header_text(response.headers, "X-Amz-Executed-Version");
  // An error inside the function is not thrown: Lambda reports it in this header beside a normal
  // status, and the payload then holds the error details.
  answer["functionError"] = error ? Json(*error) : Json(nullptr);
  answer["executedVersion"] = version ? Json(*version) : Json(nullptr);
  Json shown = shown_answer(*kept, longer);
  answer["payload"] = std::move(shown["payload"]);
  answer["payloadTruncated"] = std::move(shown["payloadTruncated"]);
  co_return answer;
}

}  // namespace calderix::lambda
