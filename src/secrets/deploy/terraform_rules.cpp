/*
 * Holds the rules for judging Terraform's arguments, its initialized backend and its plan as JSON,
 * without running Terraform itself. The backend check reads the cached backend state in the
 * working directory and compares it with what the init arguments ask for. The plan summary sends
 * both planned changes and drift through the same per-resource step, then counts only the planned
 * ones. Lookups go through a helper that tolerates absent members, so a plan with an unexpected
 * shape yields a smaller summary instead of an exception.
 */
#include "secrets/deploy/terraform_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "secrets/deploy/deploy_texts.hpp"
#include "secrets/terraform_args.hpp"

namespace calderix::secrets::deploy {

namespace {

constexpr std::array<std::string_view, 4> kBackendSettings = {"bucket", "key", "region", "workspace_key_prefix"};
constexpr std::string_view kBackendConfig = "-backend-config=";

std::string trimmed(std::string_view text) { return std::string(trim_whitespace(text)); }

// Removes every quotation mark at either end, not just one pair; a value made only of quotation
// marks becomes empty.
std::string strip_quotes(std::string value) {
  const auto first = value.find_first_not_of('"');
  if (first == std::string::npos) return "";
  const auto last = value.find_last_not_of('"');
  return value.substr(first, last - first + 1);
}

// None means the file could not be opened or read; an empty file gives an empty text.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// Reads name = value lines and merges them over wanted, so a name set by an earlier argument is
// replaced. A file that cannot be read or is not valid UTF-8 leaves wanted as it was.
void read_settings_file(const std::filesystem::path& path, std::map<std::string, std::string>& wanted) {
  const auto text = read_text(path);
  if (!text || !is_valid_utf8(*text)) return;
  std::map<std::string, std::string> file;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t nl = text->find('\n', start);
    if (nl == std::string::npos) nl = text->size();
    std::string_view line(text->data() + start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // When there is no '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    line = trim_whitespace(line);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = trimmed(line.substr(0, eq));
    if (name.empty()) continue;
    std::string value = trimmed(line.substr(eq + 1));
    // Only a matching pair is removed; the size test keeps a lone quotation mark from counting as
    // both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    file[name] = std::move(value);
  }
  for (auto& [name, value] : file) wanted[name] = std::move(value);
}

// Equal as JSON values: object members compared by name whatever their order.
bool json_same(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes and unique names, looking up a's members in b is enough; b cannot hold an
    // extra one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !json_same(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_same(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

bool json_equal(const Json* a, const Json* b) {
  // With a side absent, the two are equal only if both are. A member holding null is present, so
  // it differs from an absent one.
  if (!a || !b) return a == b;
  return json_same(*a, *b);
}

// Accepts a null pointer and a value that is not an object, so lookups can be nested without
// checks between them. The result points into the object and is valid only while that object lives
// unchanged.
const Json* object_member(const Json* object, const std::string& name) {
  if (!object || !object->is_object()) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

// Terraform gives either a flag or a nested structure here. Anything but absent, null or false
// counts, so one sensitive part inside a nested value marks the whole attribute.
bool marks_sensitive(const Json* value) { return value && !value->is_null() && *value != Json(false); }

}  // namespace

// Turns the UserError of the shared validator into a returned message; none means the arguments
// were accepted. Other exceptions pass through.
std::optional<std::string> validate_terraform_args(const std::vector<std::string>& args, ArgumentKind kind) {
  try {
    secrets::validate_terraform_args(args, kind == ArgumentKind::Init ? TerraformArgsKind::Init : TerraformArgsKind::Plan);
  } catch (const UserError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Returns the first reason the cached backend cannot be used with these init arguments, or none.
// Settings the arguments do not mention are not compared.
std::optional<std::string> check_terraform_backend(const std::filesystem::path& working_dir,
                                                   const std::vector<std::string>& init_args) {
  const auto cache = read_text(working_dir / ".terraform" / "terraform.tfstate");
  if (!cache) return std::string(texts::kNotInitialized);
  // With exceptions switched off, text that is not JSON comes back as a discarded value.
  Json state = Json::parse(*cache, nullptr, false);
  if (state.is_discarded()) return std::string(texts::kBackendUnreadable);
  const Json* current = nullptr;
  // If backend or config is absent, current stays null and each setting below reads as empty.
  if (state.is_object()) current = object_member(object_member(&state, "backend"), "config");

  std::map<std::string, std::string> wanted;
  // Arguments apply in order, so a later setting or file overrides an earlier one. Only the form
  // joined by '=' is recognized here.
  for (const auto& arg : init_args) {
    if (arg.rfind(kBackendConfig, 0) != 0) continue;
    const std::string operand = arg.substr(kBackendConfig.size());
    const auto eq = operand.find('=');
    // An '=' may also be part of a path. In key=app/prod.tfstate the part before it is plain, so
    // this is a setting; in ./env=prod/backend.hcl that part holds a dot and a slash, so the
    // operand is taken as a file.
    if (eq != std::string::npos && operand.substr(0, eq).find_first_of("/.") == std::string::npos) {
      wanted[trimmed(std::string_view(operand).substr(0, eq))] =
          strip_quotes(trimmed(std::string_view(operand).substr(eq + 1)));
      continue;
    }
    std::filesystem::path file(operand);
    // Relative settings files are resolved against the working directory given, not that of this
    // process.
    read_settings_file(file.is_absolute() ? file : working_dir / file, wanted);
  }
  for (std::string_view name : kBackendSettings) {
    const auto it = wanted.find(std::string(name));
    if (it == wanted.end()) continue;
    const Json* value = object_member(current, it->first);
    // A setting that is missing or not a string reads as empty, so it matches only an empty wanted
    // value.
    const std::string now = value && value->is_string() ? value->get<std::string>() : std::string();
    if (now != it->second) return fmt::format(fmt::runtime(texts::kBackendMismatch), name, now, it->second);
  }
  return std::nullopt;
}

// Reduces one plan entry to its address, type, actions and attribute names; attribute values are
// not copied. None means the entry lacks a string address or an actions array.
std::optional<TerraformResourceChange> summarize_resource_change(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const Json* address = object_member(&element, "address");
  if (!address || !address->is_string()) return std::nullopt;
  const Json* change = object_member(&element, "change");
  const Json* actions = object_member(change, "actions");
  if (!actions || !actions->is_array()) return std::nullopt;

  TerraformResourceChange out;
  out.address = address->get<std::string>();
  for (const auto& a : *actions) {
    if (a.is_string()) out.actions.push_back(a.get<std::string>());
  }
  const Json* type = object_member(&element, "type");
  if (type && type->is_string()) out.resource_type = type->get<std::string>();

  const Json* before = object_member(change, "before");
  const Json* after = object_member(change, "after");
  const Json* unknown = object_member(change, "after_unknown");
  // The union of all three sides is needed: a removed attribute is only in before, and one known
  // only after apply may be only in after_unknown. The set also fixes the order of the names.
  std::set<std::string> names;
  for (const Json* side : {before, after, unknown}) {
    if (side && side->is_object()) {
      for (auto it = side->begin(); it != side->end(); ++it) names.insert(it.key());
    }
  }
  const bool writes = std::any_of(out.actions.begin(), out.actions.end(),
                                  [](const std::string& a) { return a != "read" && a != "no-op"; });
  // Entries that only read or do nothing keep their address and actions but list no attributes.
  if (out.actions.empty() || !writes) return out;
  const Json* before_sensitive = object_member(change, "before_sensitive");
  const Json* after_sensitive = object_member(change, "after_sensitive");
  for (const auto& name : names) {
    const Json* b = object_member(before, name);
    const Json* a = object_member(after, name);
    const Json* u = object_member(unknown, name);
    const bool differs = !json_equal(b, a);
    // On a create, an id known only after apply is absent from both before and after, which
    // compare as equal; the true flag in after_unknown is what makes it a change.
    const bool changes = differs || (u && u->is_boolean() && u->get<bool>());
    if (!changes) continue;
    out.changed_attributes.push_back(name);
    // Either side is enough: a value that was sensitive before stays marked even if the new one is
    // not.
    if (marks_sensitive(object_member(before_sensitive, name)) || marks_sensitive(object_member(after_sensitive, name))) {
      out.sensitive_attributes.push_back(name);
    }
  }
  return out;
}

// Builds the totals and lists from the plan's JSON. Given ["create"], ["delete","create"] and
// ["update"], add, replace and change are each 1, destroy is 0 and has_destroy is true.
TerraformPlanSummary summarize_terraform_plan(const Json& plan) {
  TerraformPlanSummary s;
  const Json* version = object_member(&plan, "terraform_version");
  if (version && version->is_string()) s.terraform_version = version->get<std::string>();
  const Json* changes = object_member(&plan, "resource_changes");
  if (changes && changes->is_array()) {
    for (const auto& element : *changes) {
      auto change = summarize_resource_change(element);
      if (!change || change->actions.empty()) continue;
      const auto has = [&](std::string_view a) {
        return std::find(change->actions.begin(), change->actions.end(), a) != change->actions.end();
      };
      const bool create = has("create");
      const bool remove = has("delete");
      // Tested before the single actions, and in either order of the two, so a replacement is not
      // also counted as an add or a destroy.
      if (create && remove) {
        ++s.replace;
        s.has_destroy = true;
      } else if (create) {
        ++s.add;
      } else if (remove) {
        ++s.destroy;
        s.has_destroy = true;
      } else if (has("update")) {
        ++s.change;
      } else {
        // Entries with none of these actions, such as no-op or read, are neither counted nor
        // listed.
        continue;
      }
      // The entry is moved from here, so its actions must not be looked at after this point.
      s.resources.push_back(std::move(*change));
    }
  }
  const Json* drift = object_member(&plan, "resource_drift");
  if (drift && drift->is_array()) {
    for (const auto& element : *drift) {
      // Drift is listed whatever its actions are and does not touch the counts or has_destroy.
      if (auto change = summarize_resource_change(element)) s.drifted.push_back(std::move(*change));
    }
  }
  const Json* outputs = object_member(&plan, "output_changes");
  if (outputs && outputs->is_object()) {
    std::vector<std::string> names;
    for (auto it = outputs->begin(); it != outputs->end(); ++it) {
      const Json* actions = object_member(&it.value(), "actions");
      if (!actions || !actions->is_array()) continue;
      // One action other than no-op is enough to list the output; an empty actions array lists
      // nothing.
      if (std::any_of(actions->begin(), actions->end(), [](const Json& a) { return !(a.is_string() && a == "no-op"); })) {
        names.push_back(it.key());
      }
    }
    std::sort(names.begin(), names.end());
    s.output_changes = std::move(names);
  }
  return s;
}

}  // namespace calderix::secrets::deploy
