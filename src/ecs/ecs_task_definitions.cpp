/*
 * Turns ECS answers about task definitions into the JSON the pages show, and prepares an edited
 * definition for registration. The reading side picks one family's revisions out of a list and
 * flattens one revision into a detail record, container by container. The editing side first
 * strips an answer down to what can be registered again, then checks the edited document, sorts it
 * and encodes it. Both halves of the editing side go through sorted_copy, so a document opened and
 * saved unchanged has its keys in the same order. Nothing here keeps state between calls, and a
 * refused input leaves as a UserError.
 */
#include "ecs/ecs_task_definitions.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/white_space.hpp"
#include "ecs/ecs_fields.hpp"

namespace calderix::ecs {

namespace {

// Shared by the depth limit in sorted_copy and the failed dump in check_task_definition_document,
// so the user reads one sentence for both.
const char kEncodeFailed[] = "Could not encode the task definition.";

// The ranges are spelled out so that the locale plays no part and a byte above 127 fails. The size
// counts bytes.
bool is_family(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Each entry carries the same five keys; a field without a value is null rather than left out.
Json port_mappings(const Json& container) {
  Json out = Json::array();
  for (const Json* m : items(container, "portMappings")) {
    Json e = Json::object();
    e["containerPort"] = or_null(int32(*m, "containerPort"));
    e["hostPort"] = or_null(int32(*m, "hostPort"));
    e["protocol"] = or_null(text(*m, "protocol"));
    e["name"] = or_null(text(*m, "name"));
    e["appProtocol"] = or_null(text(*m, "appProtocol"));
    out.push_back(std::move(e));
  }
  return out;
}

// The log options sorted by name (byte order), and the awslogs settings they name.
struct LogSettings {
  Json driver = nullptr;
  Json options = Json::array();
  Json awslogs = nullptr;
};

// The awslogs part stays null unless the driver is "awslogs" and an "awslogs-group" option exists.
// With only the group "/app" set it is {"group": "/app", "region": null, "streamPrefix": null}.
LogSettings log_settings(const Json& container) {
  LogSettings out;
  const Json* config = member(container, "logConfiguration");
  if (!config || !config->is_object()) return out;
  out.driver = or_null(text(*config, "logDriver"));
  const Json* options = member(*config, "options");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (options && options->is_object()) {
    for (auto it = options->begin(); it != options->end(); ++it) {
      // An option whose value is not a string is dropped from the list and cannot be found by the
      // lookup below.
      if (it.value().is_string()) pairs.emplace_back(it.key(), it.value().get<std::string>());
    }
  }
  std::sort(pairs.begin(), pairs.end());
  auto option = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& [k, v] : pairs) {
      if (k == name) return v;
    }
    return std::nullopt;
  };
  for (const auto& [k, v] : pairs) out.options.push_back(name_value(k, v));
  // The driver may be null here. Null compares unequal to a string, so it needs no test of its
  // own.
  if (out.driver == "awslogs") {
    if (auto group = option("awslogs-group")) {
      Json a = Json::object();
      a["group"] = *group;
      a["region"] = or_null(option("awslogs-region"));
      a["streamPrefix"] = or_null(option("awslogs-stream-prefix"));
      out.awslogs = std::move(a);
    }
  }
  return out;
}

// An entry without a name is skipped. One without a value is kept with "" unless need_value is
// set, so a variable that was declared but left unset still shows.
Json pairs_of(const Json& container, std::string_view list, std::string_view value_key, bool need_value) {
  Json out = Json::array();
  for (const Json* e : items(container, list)) {
    auto name = text(*e, "name");
    auto value = text(*e, value_key);
    if (!name || (need_value && !value)) continue;
    out.push_back(name_value(std::move(*name), value.value_or("")));
  }
  return out;
}

Json container_definition(const Json& c) {
  LogSettings logs = log_settings(c);
  Json e = Json::object();
  e["name"] = text_or(c, "name", "");
  e["image"] = or_null(text(c, "image"));
  e["cpu"] = int32(c, "cpu").value_or(0);
  e["memory"] = or_null(int32(c, "memory"));
  e["memoryReservation"] = or_null(int32(c, "memoryReservation"));
  // ECS treats a container as essential when its definition does not say, so the default is true.
  e["essential"] = boolean(c, "essential").value_or(true);
  e["portMappings"] = port_mappings(c);
  e["logDriver"] = std::move(logs.driver);
  e["logOptions"] = std::move(logs.options);
  e["awslogs"] = std::move(logs.awslogs);
  e["environment"] = pairs_of(c, "environment", "value", false);
  // Only the number of files goes out, not their list.
  e["environmentFiles"] = items(c, "environmentFiles").size();
  // The value shown is the valueFrom reference to where the secret is stored, not the secret
  // itself.
  e["secrets"] = pairs_of(c, "secrets", "valueFrom", false);
  const Json* health = member(c, "healthCheck");
  // An explicit null counts as no health check, like a missing key.
  e["healthCheck"] = health != nullptr && !health->is_null();
  e["dependsOn"] = container_dependency_texts(c);
  return e;
}

// Objects are sorted at each level, including those inside arrays, while array elements keep their
// order because it carries meaning. The depth test applies to arrays and objects only: the root is
// depth 0, and a container at depth kMaxDepth is refused before the recursion goes further.
Json sorted_copy(const Json& value, std::size_t depth) {
  if (!value.is_structured()) return value;
  if (depth >= json::kMaxDepth) throw UserError(kEncodeFailed);
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& e : value) out.push_back(sorted_copy(e, depth + 1));
    return out;
  }
  // Pointers into value, which outlives this call, so a subtree is copied once by the recursion
  // and not a second time for sorting.
  std::vector<std::pair<std::string, const Json*>> members;
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &it.value());
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  for (const auto& [key, v] : members) out[key] = sorted_copy(*v, depth + 1);
  return out;
}

// None of the kReadOnlyKeys are in this set, so an answer pasted in whole is refused until they
// are gone. Note the near twins: "requiresCompatibilities" is accepted, "compatibilities" is
// read-only.
const std::set<std::string, std::less<>> kDocumentKeys = {
    "family", "taskRoleArn", "executionRoleArn", "networkMode", "containerDefinitions", "volumes",
    "placementConstraints", "requiresCompatibilities", "cpu", "memory", "tags", "pidMode", "ipcMode",
    "proxyConfiguration", "inferenceAccelerators", "ephemeralStorage", "runtimePlatform", "enableFaultInjection"};

const char* const kReadOnlyKeys[] = {"taskDefinitionArn", "revision",     "status",       "requiresAttributes",
                                     "compatibilities",   "registeredAt", "registeredBy", "deregisteredAt"};

// The type test must come before get_ref, which throws on a value that is not a string.
bool nonempty_string(const Json& node, std::string_view key) {
  const Json* v = member(node, key);
  return v && v->is_string() && !v->get_ref<const std::string&>().empty();
}

}  // namespace

// Trimming happens only for this input. A "family" inside a document is checked as it stands, so "
// web " passes here and fails in check_task_definition_document.
std::string parse_family(std::string_view text) {
  const std::string_view trimmed = trim_whitespace(text);
  if (!is_family(trimmed)) throw UserError("Choose a valid task definition family.");
  return std::string(trimmed);
}

// Compares everything before the colon, not a prefix: a last part of "web-api:7" belongs to
// "web-api" and not to "web". Without a colon the answer is false.
bool arn_has_family(std::string_view arn, std::string_view family) {
  const std::string last = bare_name(arn);
  const auto colon = last.find(':');
  return colon != std::string::npos && std::string_view(last).substr(0, colon) == family;
}

// Keeps the order of the answer, and skips entries that are not strings or belong to another
// family.
Json family_revisions(const Json& answer, std::string_view family) {
  Json out = Json::array();
  for (const Json* arn : items(answer, "taskDefinitionArns")) {
    if (!arn->is_string() || !arn_has_family(arn->get_ref<const std::string&>(), family)) continue;
    Json e = Json::object();
    e["arn"] = *arn;
    e["revision"] = or_null(revision_from_arn(arn->get_ref<const std::string&>()));
    out.push_back(std::move(e));
  }
  return out;
}

// A missing part becomes empty text, so a dependency on "db" without a condition reads "db ()".
Json container_dependency_texts(const Json& container) {
  Json out = Json::array();
  for (const Json* d : items(container, "dependsOn")) {
    out.push_back(fmt::format("{} ({})", text_or(*d, "containerName", ""), text_or(*d, "condition", "")));
  }
  return out;
}

// Task-level cpu and memory are read as text, while container_definition reads a container's as
// numbers. The "compatibilities" shown are the ones the definition requires, taken from
// requiresCompatibilities.
Json task_definition_detail(const Json& d) {
  const Json* platform = member(d, "runtimePlatform");
  Json out = Json::object();
  out["arn"] = text_or(d, "taskDefinitionArn", "");
  out["family"] = text_or(d, "family", "");
  out["revision"] = int32(d, "revision").value_or(0);
  out["status"] = or_null(text(d, "status"));
  out["cpu"] = or_null(text(d, "cpu"));
  out["memory"] = or_null(text(d, "memory"));
  out["networkMode"] = or_null(text(d, "networkMode"));
  out["compatibilities"] = text_list(d, "requiresCompatibilities");
  out["taskRoleArn"] = or_null(text(d, "taskRoleArn"));
  out["executionRoleArn"] = or_null(text(d, "executionRoleArn"));
  out["cpuArchitecture"] = platform ? or_null(text(*platform, "cpuArchitecture")) : Json(nullptr);
  out["operatingSystem"] = platform ? or_null(text(*platform, "operatingSystemFamily")) : Json(nullptr);
  out["registeredAt"] = or_null(time_ms(d, "registeredAt"));
  Json containers = Json::array();
  for (const Json* c : items(d, "containerDefinitions")) containers.push_back(container_definition(*c));
  out["containers"] = std::move(containers);
  return out;
}

Json registrable_document(const Json& answer) {
  const Json* definition = member(answer, "taskDefinition");
  if (!definition || !definition->is_object()) throw UserError("Task definition not found.");
  // A copy, because the answer is const and the erasing below changes the document. Erasing an
  // absent key does nothing.
  Json document = *definition;
  for (const char* key : kReadOnlyKeys) document.erase(key);
  // The tags sit beside the task definition in the answer, not inside it. An empty list adds no
  // "tags" key.
  const Json* tags = member(answer, "tags");
  if (tags && tags->is_array() && !tags->empty()) document["tags"] = *tags;
  return sorted_document(document);
}

Json sorted_document(const Json& document) { return sorted_copy(document, 0); }

CheckedDocument check_task_definition_document(const Json& document) {
  if (!document.is_object()) throw UserError("The task definition must be a JSON object.");
  std::vector<std::string> keys;
  for (auto it = document.begin(); it != document.end(); ++it) keys.push_back(it.key());
  // Sorted so that the field named in the error does not depend on the document's order: with
  // "zeta" and "alpha" both unknown, "alpha" is reported.
  std::sort(keys.begin(), keys.end());
  for (const auto& key : keys) {
    if (!kDocumentKeys.contains(key)) {
      throw UserError(fmt::format("Unsupported top-level field \"{}\". Remove it before saving.", key));
    }
  }
  const Json* family = member(document, "family");
  if (!family || !family->is_string() || !is_family(family->get_ref<const std::string&>())) {
    throw UserError("The task definition needs a valid \"family\".");
  }
  const Json* containers = member(document, "containerDefinitions");
  if (!containers || !containers->is_array() || containers->empty()) {
    throw UserError("The task definition needs at least one container definition.");
  }
  for (const Json& c : *containers) {
    if (!c.is_object() || !nonempty_string(c, "name") || !nonempty_string(c, "image")) {
      throw UserError("Every container needs a name and an image.");
    }
  }
  CheckedDocument out;
  out.family = family->get<std::string>();
  out.document = sorted_document(document);
  // dump throws on a string that is not valid UTF-8, which becomes a UserError here.
  try {
    out.encoding = out.document.dump();
  } catch (const Json::exception&) {
    throw UserError(kEncodeFailed);
  }
  // The limit applies to the compact encoding, so spaces and line breaks in the edited text do not
  // count. Exactly 65536 bytes still pass.
  if (out.encoding.size() > kMaxDocumentBytes) throw UserError("The task definition is larger than 64 KiB.");
  return out;
}

}  // namespace calderix::ecs
