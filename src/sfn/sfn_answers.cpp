#include "sfn/sfn_answers.hpp"

#include <algorithm>

#include "core/text/ascii.hpp"
#include "sfn/sfn_names.hpp"

namespace calderix::sfn {

namespace {

const Json* field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

Text text(const Json& object, const char* key) {
  const Json* v = field(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string text_or_empty(const Json& object, const char* key) { return text(object, key).value_or(""); }

std::int32_t count(const Json& object, const char* key) {
  const Json* v = field(object, key);
  if (!v || !v->is_number_integer()) return 0;
  const auto n = v->get<std::int64_t>();
  return n < 0 || n > INT32_MAX ? 0 : static_cast<std::int32_t>(n);
}

bool flag(const Json& object, const char* key) {
  const Json* v = field(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

// True when the details say the document was left out of the answer.
bool left_out(const Json& object, const char* key) {
  const Json* details = field(object, key);
  if (!details) return false;
  const Json* included = field(*details, "included");
  return included && included->is_boolean() && !included->get<bool>();
}

// The fields an execution of the list and an execution's detail share.
template <class T>
void execution_fields(const Json& item, T& e) {
  e.arn = text_or_empty(item, "executionArn");
  e.status = text_or_empty(item, "status");
  e.started_at = epoch_millis(field(item, "startDate"));
  e.stopped_at = epoch_millis(field(item, "stopDate"));
  e.redrive_count = count(item, "redriveCount");
  e.map_run_arn = text(item, "mapRunArn");
  e.version_arn = text(item, "stateMachineVersionArn");
  e.alias_arn = text(item, "stateMachineAliasArn");
}

}  // namespace

StateMachineSummary state_machine_summary(const Json& item) {
  return {text_or_empty(item, "stateMachineArn"), text_or_empty(item, "name"), text_or_empty(item, "type"),
          epoch_millis(field(item, "creationDate"))};
}

void sort_state_machines(std::vector<StateMachineSummary>& list) {
  std::stable_sort(list.begin(), list.end(), [](const StateMachineSummary& a, const StateMachineSummary& b) {
    return ascii_lower(a.name) < ascii_lower(b.name);
  });
}

StateMachineDetail state_machine_detail(const Json& answer) {
  StateMachineDetail d;
  d.arn = text_or_empty(answer, "stateMachineArn");
  d.name = text_or_empty(answer, "name");
  d.type = text_or_empty(answer, "type");
  d.status = text(answer, "status");
  d.definition = text_or_empty(answer, "definition");
  d.role_arn = text_or_empty(answer, "roleArn");
  d.description = text(answer, "description");
  d.revision_id = text(answer, "revisionId");
  d.created_at = epoch_millis(field(answer, "creationDate"));
  if (const Json* logging = field(answer, "loggingConfiguration")) {
    d.log_level = text(*logging, "level");
    d.include_execution_data = flag(*logging, "includeExecutionData");
    if (const Json* destinations = field(*logging, "destinations"); destinations && destinations->is_array()) {
      for (const Json& dest : *destinations) {
        const Json* group = field(dest, "cloudWatchLogsLogGroup");
        if (auto arn = group ? text(*group, "logGroupArn") : std::nullopt) d.log_groups.push_back(*arn);
      }
    }
  }
  if (const Json* tracing = field(answer, "tracingConfiguration")) d.tracing = flag(*tracing, "enabled");
  return d;
}

ExecutionSummary execution_summary(const Json& item) {
  ExecutionSummary e;
  execution_fields(item, e);
  e.name = text_or_empty(item, "name");
  return e;
}

ExecutionDetail execution_detail(const Json& a, const Json& definition) {
  ExecutionDetail d;
  execution_fields(a, d);
  d.state_machine_arn = text_or_empty(a, "stateMachineArn");
  d.name = text(a, "name");
  d.input = text(a, "input");
  d.output = text(a, "output");
  d.input_truncated = left_out(a, "inputDetails");
  d.output_truncated = left_out(a, "outputDetails");
  d.error = text(a, "error");
  d.cause = text(a, "cause");
  d.trace_header = text(a, "traceHeader");
  d.redrive_status = text(a, "redriveStatus");
  d.redrive_status_reason = text(a, "redriveStatusReason");
  d.redrive_date = epoch_millis(field(a, "redriveDate"));
  d.definition = text(definition, "definition");
  return d;
}

}  // namespace calderix::sfn
