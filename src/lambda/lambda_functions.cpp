/*
 * Reads the ListFunctions pages one after another and reshapes each entry for the page.
 * list_lambda_functions follows the marker from page to page, passes entries through
 * to_lambda_function, which drops those it cannot identify, and sorts once at the end. An error on
 * one page fails the whole listing, so a caller does not get a silently shortened list.
 */
#include "lambda/lambda_functions.hpp"

#include <algorithm>

#include "aws/error_text.hpp"
#include "core/errors.hpp"
#include "logs/logs_fields.hpp"

namespace calderix::lambda {

namespace {
const char kListAction[] = "list Lambda functions";

using logs::integer_field;
using logs::text_field;
}  // namespace

Json architecture_names(const Json& architectures) {
  Json names = Json::array();
  if (!architectures.is_array()) return names;
  for (const Json& a : architectures) {
    // Entries that are not text are skipped, so the result holds only strings.
    if (a.is_string()) names.push_back(a);
  }
  return names;
}

std::optional<Json> to_lambda_function(const Json& configuration) {
  Json name = text_field(configuration, "FunctionName");
  Json arn = text_field(configuration, "FunctionArn");
  if (!name.is_string() || !arn.is_string()) return std::nullopt;
  // The default group comes from the name: "orders" logs to "/aws/lambda/orders". Only a non-empty
  // LogGroup in LoggingConfig replaces it.
  std::string log_group = "/aws/lambda/" + name.get<std::string>();
  if (configuration.contains("LoggingConfig")) {
    Json custom = text_field(configuration["LoggingConfig"], "LogGroup");
    if (custom.is_string() && !custom.get_ref<const std::string&>().empty()) log_group = custom.get<std::string>();
  }
  Json fn = Json::object();
  // The name is moved away here, so the default log group has to be built before this.
  fn["name"] = std::move(name);
  fn["arn"] = std::move(arn);
  fn["logGroup"] = std::move(log_group);
  fn["runtime"] = text_field(configuration, "Runtime");
  fn["handler"] = text_field(configuration, "Handler");
  fn["description"] = text_field(configuration, "Description");
  fn["memorySize"] = integer_field(configuration, "MemorySize");
  fn["timeout"] = integer_field(configuration, "Timeout");
  fn["lastModified"] = text_field(configuration, "LastModified");
  fn["version"] = text_field(configuration, "Version");
  fn["packageType"] = text_field(configuration, "PackageType");
  fn["architectures"] = architecture_names(configuration.value("Architectures", Json(nullptr)));
  Json size = integer_field(configuration, "CodeSize");
  // A missing size is shown as 0, unlike the other figures, which pass on what integer_field
  // gives.
  fn["codeSize"] = size.is_null() ? Json(0) : size;
  return fn;
}

Task<Json> list_lambda_functions(aws::AwsProfileClientState& state, std::string profile, aws::ConfigLoader base) {
  const aws::ProfileClients clients = co_await aws::profile_clients(state, profile, std::move(base));
  std::vector<Json> functions;
  std::optional<std::string> marker;
  for (;;) {
    aws::RestRequest request;
    request.path = "/2015-03-31/functions/";
    // The first request carries no marker; later ones send the one the previous page returned.
    if (marker) request.query.emplace_back("Marker", *marker);
    Json page;
    try {
      page = (co_await clients.lambda->send(std::move(request))).json();
    } catch (const aws::AwsError& e) {
      throw UserError(aws::profile_aws_error_text(profile, kListAction, e));
    }
    if (page.contains("Functions") && page["Functions"].is_array()) {
      for (const Json& c : page["Functions"]) {
        if (auto fn = to_lambda_function(c)) functions.push_back(std::move(*fn));
      }
    }
    Json next = text_field(page, "NextMarker");
    // A missing or empty marker means the last page; going on with an empty one would request the
    // list from its start again.
    if (!next.is_string() || next.get_ref<const std::string&>().empty()) break;
    marker = next.get<std::string>();
  }
  // Sorted only after the last page, by bytes, so "Zeta" comes before "alpha". Reading the names
  // as strings cannot throw, because to_lambda_function lets no entry through without a text name.
  std::stable_sort(functions.begin(), functions.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  Json answer = Json::object();
  answer["region"] = clients.region;
  answer["functions"] = Json(std::move(functions));
  co_return answer;
}

}  // namespace calderix::lambda
