/*
 * Finds the resources that a function's policies and environment values point at. A policy is
 * parsed, its Allow statements are kept, and their write actions are merged into one map keyed by
 * resource pattern. An environment value is kept only if it passes one of three shape tests: ARN,
 * queue URL or S3 URI. The functions work on their arguments alone and share no state.
 */
#include "s3/mappings/policy_reading.hpp"

#include <algorithm>

#include "aws/names.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "lambda/data_writing_actions.hpp"
#include "s3/mappings/key_filters.hpp"
#include "s3/mappings/mapping_arns.hpp"

namespace calderix::s3::mappings {

namespace {

// Plain JSON is tried first so that a percent sequence inside a valid document stays as written:
// "a%2Fb" does not become "a/b". Decoding can yield arbitrary bytes, hence the UTF-8 check before
// the second parse.
std::optional<Json> read_document(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const std::exception&) {
  }
  const std::string decoded = percent_decode(text);
  if (!is_valid_utf8(decoded)) return std::nullopt;
  try {
    return json::parse(decoded);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool is_queue_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://sqs.";
  if (!url.starts_with(kScheme)) return false;
  url.remove_prefix(kScheme.size());
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view host = url.substr(0, slash);
  std::string_view region;
  // The numbers are the suffix lengths: "eu-west-1.amazonaws.com" has 23 characters, and dropping
  // 14 leaves "eu-west-1".
  if (host.ends_with(".amazonaws.com")) region = host.substr(0, host.size() - 14);
  else if (host.ends_with(".amazonaws.com.cn")) region = host.substr(0, host.size() - 17);
  else return false;
  if (!aws::is_valid_region_name(region)) return false;
  std::string_view path = url.substr(slash + 1);
  const auto next = path.find('/');
  if (next == std::string_view::npos || !is_account_id(path.substr(0, next))) return false;
  const std::string_view name = path.substr(next + 1);
  // A slash is not accepted here, so a further path segment refuses the URL; the dot admits names
  // such as "orders.fifo".
  return !name.empty() && name.size() <= 80 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

bool is_s3_uri(std::string_view uri) {
  if (!uri.starts_with("s3://")) return false;
  uri.remove_prefix(5);
  for (std::size_t i = 0; i < uri.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(uri, i, &cp);
    // A length of 0 has to end the walk, because i would otherwise stop advancing.
    if (n == 0 || cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || is_white_space(cp)) return false;
    i += n;
  }
  return is_valid_bucket_name(uri.substr(0, uri.find('/')));
}

}  // namespace

std::map<std::string, std::set<std::string>> allowed_write_actions(std::string_view document) {
  std::map<std::string, std::set<std::string>> out;
  auto doc = read_document(document);
  if (!doc || !doc->is_object()) return out;
  auto st = doc->find("Statement");
  if (st == doc->end()) return out;
  std::vector<const Json*> statements;
  if (st->is_object()) statements.push_back(&*st);
  else if (st->is_array()) for (const Json& s : *st) statements.push_back(&s);
  for (const Json* s : statements) {
    if (!s->is_object()) continue;
    auto effect = s->find("Effect");
    // A Deny statement is skipped, not subtracted from what other statements grant.
    if (effect == s->end() || !effect->is_string() || effect->get_ref<const std::string&>() != "Allow") continue;
    std::set<std::string> actions;
    if (auto a = s->find("Action"); a != s->end()) {
      for (const std::string& pattern : json_string_list(*a)) {
        for (std::string& action : lambda::match_write_actions(pattern)) actions.insert(std::move(action));
      }
    }
    // Leaves a resource out of the map when the statement grants no data-writing action on it.
    if (actions.empty()) continue;
    std::vector<std::string> resources;
    if (auto r = s->find("Resource"); r != s->end()) resources = json_string_list(*r);
    if (resources.empty()) resources.push_back("*");
    // Statements that share a pattern are merged: one allowing action A and another allowing B on
    // "*" give "*" -> {A, B}.
    for (const std::string& resource : resources) out[resource].insert(actions.begin(), actions.end());
  }
  return out;
}

bool is_resource_reference(std::string_view value) {
  const std::string_view v = trim_whitespace(value);
  if (v.empty() || v.size() > 2048) return false;
  // The prefix has no closing colon, so other partitions such as "arn:aws-cn:" pass as well.
  if (v.size() > 6 && v.starts_with("arn:aws") && parse_arn(v)) return true;
  return is_queue_url(v) || is_s3_uri(v);
}

EnvVarReference env_var_reference(std::string name, std::string_view value) {
  EnvVarReference ref{std::move(name), std::nullopt};
  if (is_resource_reference(value)) ref.value = std::string(trim_whitespace(value));
  return ref;
}

}  // namespace calderix::s3::mappings
