#include "sfn/sfn_commands.hpp"

#include <openssl/rand.h>

#include <array>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "aws/client.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_check.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "sfn/sfn_answers.hpp"
#include "sfn/sfn_names.hpp"
#include "sfn/sfn_texts.hpp"

namespace calderix::sfn {

namespace {

// Calls the operation; a failure becomes the Step Functions sentence for the action.
Task<Json> call(const aws::ServiceClient& client, std::string_view operation, Json params, std::string_view action,
                aws::CallOptions options = {}) {
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params), std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(sfn_error_text(action, failure));
}

// The answer, or null when the call failed in any way.
Task<Json> call_or_null(const aws::ServiceClient& client, std::string_view operation, Json params) {
  try {
    co_return co_await client.call(operation, std::move(params));
  } catch (const std::exception&) {
    co_return Json(nullptr);
  }
}

// The answer or the failure of a call, for two calls run at once.
struct Outcome {
  Json value;
  std::exception_ptr failure;
};
Task<Outcome> try_call(const aws::ServiceClient& client, std::string_view operation, Json params) {
  Outcome out;
  try {
    out.value = co_await client.call(operation, std::move(params));
  } catch (...) {
    out.failure = std::current_exception();
  }
  co_return out;
}

Json execution_params(const std::string& arn) {
  Json p = Json::object();
  p["executionArn"] = arn;
  return p;
}

// The first `limit` characters of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t limit) {
  std::size_t i = 0, n = 0;
  while (i < text.size() && n < limit) {
    const std::size_t len = utf8_sequence(text, i);
    i += len == 0 ? 1 : len;
    ++n;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::optional<std::string> check_start(const StartRequest& r) {
  check_state_machine_arn(r.arn);
  std::optional<std::string> name;
  if (r.name) {
    const std::string_view trimmed = trim_whitespace(*r.name);
    if (!trimmed.empty()) {
      if (!validate_execution_name(trimmed)) {
        throw UserError("Execution names are 1–80 characters without spaces, brackets, wildcards or punctuation such as : / , ;.");
      }
      name = std::string(trimmed);
    }
  }
  if (r.input.size() > kMaxInputBytes) throw UserError("Execution input is limited to 256 KiB.");
  if (!json::is_json_text(r.input)) throw UserError("Execution input must be valid JSON.");
  return name;
}

std::optional<std::string> stop_cause(const std::optional<std::string>& cause) {
  if (!cause) return std::nullopt;
  std::string cut = first_characters(trim_whitespace(*cause), kMaxCauseCharacters);
  if (cut.empty()) return std::nullopt;
  return cut;
}

std::string random_uuid_v4() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("no random bytes for a token");
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const std::string h = hex_lower(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

Task<StateMachineList> list_state_machines(std::string profile, std::string region, aws::ConfigLoader base) {
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  StateMachineList list;
  list.region = resolved;
  std::optional<std::string> token;
  while (true) {
    Json params = Json::object();
    params["maxResults"] = 1000;
    if (token) params["nextToken"] = *token;
    Json page = co_await call(client, "ListStateMachines", std::move(params), actions::kListMachines);
    if (auto items = page.find("stateMachines"); items != page.end() && items->is_array()) {
      for (const Json& item : *items) list.state_machines.push_back(state_machine_summary(item));
    }
    auto next = page.find("nextToken");
    token = next != page.end() && next->is_string() ? std::optional(next->get<std::string>()) : std::nullopt;
    if (!token || list.state_machines.size() >= kMaxListedMachines) break;
  }
  list.truncated = token.has_value();
  sort_state_machines(list.state_machines);
  co_return list;
}

Task<StateMachineDetail> describe_state_machine(std::string profile, std::string region, std::string arn,
                                                aws::ConfigLoader base) {
  const std::string machine = check_state_machine_arn(arn);
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["stateMachineArn"] = machine;
  co_return state_machine_detail(co_await call(client, "DescribeStateMachine", std::move(params), actions::kDescribeMachine));
}

Task<ExecutionPage> list_sfn_executions(ExecutionListRequest r, aws::ConfigLoader base) {
  const std::string machine = check_state_machine_arn(r.arn);
  const auto status = parse_execution_status(r.status);
  if (r.limit < 1 || r.limit > 1000) throw UserError("List between 1 and 1000 executions.");
  if (r.next_token && (r.next_token->empty() || r.next_token->size() > kMaxPageToken)) throw UserError("Invalid page token.");
  auto [client, resolved] = co_await aws::sfn_client(std::move(r.profile), std::move(r.region), std::move(base));
  Json params = Json::object();
  params["stateMachineArn"] = machine;
  if (status) params["statusFilter"] = *status;
  params["maxResults"] = r.limit;
  if (r.next_token) params["nextToken"] = *r.next_token;
  Json page = co_await call(client, "ListExecutions", std::move(params), actions::kListExecutions);
  ExecutionPage out;
  if (auto items = page.find("executions"); items != page.end() && items->is_array()) {
    for (const Json& item : *items) out.executions.push_back(execution_summary(item));
  }
  if (auto next = page.find("nextToken"); next != page.end() && next->is_string()) out.next_token = next->get<std::string>();
  co_return out;
}

Task<ExecutionDetail> describe_sfn_execution(std::string profile, std::string region, std::string arn,
                                             aws::ConfigLoader base) {
  using namespace asio::experimental::awaitable_operators;
  const std::string execution = check_execution_arn(arn);
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  auto [described, definition] = co_await (try_call(client, "DescribeExecution", execution_params(execution)) &&
                                           call_or_null(client, "DescribeStateMachineForExecution", execution_params(execution)));
  if (described.failure) throw UserError(sfn_error_text(actions::kDescribeExecution, described.failure));
  co_return execution_detail(described.value, definition);
}

Task<ExecutionHistory> get_sfn_execution_history(std::string profile, std::string region, std::string arn,
                                                 aws::ConfigLoader base) {
  const std::string execution = check_execution_arn(arn);
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  ExecutionHistory history;
  std::optional<std::string> token;
  for (std::size_t page_count = 0; page_count < kMaxHistoryPages; ++page_count) {
    Json params = execution_params(execution);
    params["maxResults"] = 1000;
    params["includeExecutionData"] = true;
    if (token) params["nextToken"] = *token;
    // The events go to the page as AWS wrote them, so the body is read here, not by the client.
    std::exception_ptr failure;
    aws::RestResponse response;
    try {
      response = co_await client.call_raw("GetExecutionHistory", std::move(params));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(sfn_error_text(actions::kReadHistory, failure));
    Json page;
    try {
      page = json::parse(response.body);
    } catch (const std::exception&) {
      throw UserError(kHistoryUnreadable);
    }
    if (!page.is_object()) throw UserError(kHistoryUnreadable);
    if (auto events = page.find("events"); events != page.end() && events->is_array()) {
      for (Json& e : *events) history.events.push_back(std::move(e));
    }
    auto next = page.find("nextToken");
    token = next != page.end() && next->is_string() ? std::optional(next->get<std::string>()) : std::nullopt;
    if (!token) break;
  }
  history.truncated = token.has_value();
  co_return history;
}

Task<StartedExecution> start_sfn_execution(StartRequest r, aws::ConfigLoader base) {
  const std::string machine = check_state_machine_arn(r.arn);
  const std::optional<std::string> name = check_start(r);
  auto [client, resolved] = co_await aws::sfn_client(std::move(r.profile), std::move(r.region), std::move(base));
  Json params = Json::object();
  params["stateMachineArn"] = machine;
  if (name) params["name"] = *name;
  params["input"] = std::move(r.input);
  // A named start is idempotent at AWS: the same name and input answer the execution the first
  // copy started, so the client's retries are safe. One without a name is sent once: a start
  // that failed or timed out may have started the execution.
  aws::CallOptions options;
  if (!name) {
    options.max_attempts = 1;
    options.effects = true;
  }
  Json answer = co_await call(client, "StartExecution", std::move(params), actions::kStart, std::move(options));
  StartedExecution out;
  if (auto a = answer.find("executionArn"); a != answer.end() && a->is_string()) out.arn = a->get<std::string>();
  out.started_at = epoch_millis(answer.contains("startDate") ? &answer["startDate"] : nullptr);
  co_return out;
}

Task<void> stop_sfn_execution(std::string profile, std::string region, std::string arn, std::optional<std::string> cause,
                              aws::ConfigLoader base) {
  const std::string execution = check_execution_arn(arn);
  const std::optional<std::string> sent_cause = stop_cause(cause);
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  Json params = execution_params(execution);
  params["error"] = kStopError;
  if (sent_cause) params["cause"] = *sent_cause;
  co_await call(client, "StopExecution", std::move(params), actions::kStop, {.effects = true});
}

Task<void> redrive_sfn_execution(std::string profile, std::string region, std::string arn, aws::ConfigLoader base) {
  const std::string execution = check_execution_arn(arn);
  auto [client, resolved] = co_await aws::sfn_client(std::move(profile), std::move(region), std::move(base));
  Json params = execution_params(execution);
  // The same body, token included, on every retry: AWS redrives once per token.
  params["clientToken"] = random_uuid_v4();
  co_await call(client, "RedriveExecution", std::move(params), actions::kRedrive);
}

}  // namespace calderix::sfn
