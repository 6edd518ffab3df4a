/*
 * Checks names and ARNs and builds the display records of the mappings from them. parse_arn is the
 * gate: arn_resource_name and mapping_node_from_arn work on its result, while target_link_from_arn
 * and endpoint_display call it themselves and fall back to a plain name or a hidden text.
 * push_mapping ends the path by turning a finished route into a numbered mapping. No state is kept
 * between calls.
 */
#include "s3/mappings/mapping_arns.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "aws/names.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::s3::mappings {

namespace {

// Plain range tests don't depend on the locale and, unlike the cctype functions, are defined for
// negative char values.
bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A control character (C0, DEL, C1) or Unicode white space anywhere in the text, or bytes
// that are not UTF-8.
bool has_control_or_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, i, &cp);
    // Must return here, since adding a length of 0 to i would keep the loop on the same byte
    // forever.
    if (n == 0) return true;
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || is_white_space(cp)) return true;
    i += n;
  }
  return false;
}

// Four decimal numbers of 0 to 255 without leading zeros, separated by dots.
bool is_strict_ipv4(std::string_view name) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    while (j < name.size() && is_digit(name[j])) ++j;
    const std::string_view piece = name.substr(i, j - i);
    // At most three digits reach std::stoi, so it can neither overflow nor throw. A lone 0 passes,
    // 01 does not.
    if (piece.empty() || piece.size() > 3 || (piece.size() > 1 && piece[0] == '0')) return false;
    if (std::stoi(std::string(piece)) > 255) return false;
    ++parts;
    if (j == name.size()) return parts == 4;
    if (name[j] != '.' || parts == 4) return false;
    i = j + 1;
  }
}

// Text without a separator comes back whole, and text that ends in one gives an empty view. The
// view refers to the caller's characters.
std::string_view after_last(std::string_view text, std::string_view separators) {
  const auto at = text.find_last_of(separators);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace

bool is_account_id(std::string_view text) {
  return text.size() == 12 && std::all_of(text.begin(), text.end(), is_digit);
}

std::optional<ParsedArn> parse_arn(std::string_view text) {
  // The size is tested first, so an overlong text is refused without being scanned.
  if (text.size() > 2048 || has_control_or_space(text)) return std::nullopt;
  std::string_view pieces[6];
  std::size_t start = 0;
  // Only the first five colons split the text, so the resource may hold colons of its own: a
  // Lambda ARN ending in function:f:live keeps all of that as its resource.
  for (int i = 0; i < 5; ++i) {
    const auto colon = text.find(':', start);
    if (colon == std::string_view::npos) return std::nullopt;
    pieces[i] = text.substr(start, colon - start);
    start = colon + 1;
  }
  pieces[5] = text.substr(start);
  if (pieces[0] != "arn") return std::nullopt;
  if (pieces[1] != "aws" && pieces[1] != "aws-cn" && pieces[1] != "aws-us-gov") return std::nullopt;
  if (pieces[2].empty() ||
      !std::all_of(pieces[2].begin(), pieces[2].end(), [](char c) { return is_lower_alnum(c) || c == '-'; })) {
    return std::nullopt;
  }
  // Region and account may both be empty, as in arn:aws:s3:::bucket, so callers must be ready for
  // empty fields.
  if (!pieces[3].empty() && !aws::is_valid_region_name(pieces[3])) return std::nullopt;
  // The account reads "aws" in the ARNs of AWS managed policies.
  if (!pieces[4].empty() && pieces[4] != "aws" && !is_account_id(pieces[4])) return std::nullopt;
  if (pieces[5].empty()) return std::nullopt;
  return ParsedArn{std::string(pieces[1]), std::string(pieces[2]), std::string(pieces[3]), std::string(pieces[4]),
                   std::string(pieces[5])};
}

bool is_valid_bucket_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return is_lower_alnum(c) || c == '.' || c == '-'; })) {
    return false;
  }
  if (!is_lower_alnum(name.front()) || !is_lower_alnum(name.back())) return false;
  // Both ends are known to be letters or digits by now, so these pairs are enough to catch an
  // empty label and a label that starts or ends with a hyphen.
  for (std::string_view bad : {"..", ".-", "-."}) {
    if (name.find(bad) != std::string_view::npos) return false;
  }
  // Beginnings and endings that S3 reserves, for example for access point aliases.
  if (name.starts_with("xn--") || name.starts_with("sthree-") || name.ends_with("-s3alias") ||
      name.ends_with("--ol-s3")) {
    return false;
  }
  return !is_strict_ipv4(name);
}

bool is_mapping_profile_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || is_lower_alnum(c) || std::string_view("-_.@+=,/:").find(c) != std::string_view::npos;
  });
}

std::string arn_resource_name(const ParsedArn& arn) {
  std::string_view resource = arn.resource;
  if (arn.service == "s3") return arn.resource;
  if (arn.service == "lambda") {
    // Drops the nine bytes of "function:"; the name then runs to the next colon, or to the end
    // when there is none. function:f:live gives f.
    if (resource.size() > 8 && resource.starts_with("function:")) resource.remove_prefix(9);
    return std::string(resource.substr(0, resource.find(':')));
  }
  // rule/name and rule/bus/name both give name.
  if (arn.service == "events") return std::string(after_last(resource, "/"));
  if (arn.service == "states") return std::string(after_last(resource, ":"));
  // A queue's resource has no separator and is returned whole, while role/team/reader gives
  // reader.
  return std::string(after_last(resource, "/:"));
}

// Expects arn to be the parse of text, which is itself kept as the node's ARN. Empty account and
// region fields stay unset in the node, so a bucket ARN shows neither.
MappingNode mapping_node_from_arn(std::string_view text, const ParsedArn& arn, const Text& profile) {
  MappingNode node;
  if (arn.service == "s3" || arn.service == "lambda" || arn.service == "sns" || arn.service == "sqs") {
    node.kind = arn.service;
  } else if (arn.service == "events") {
    node.kind = "eventbridge";
  } else if (arn.service == "states") {
    node.kind = "stepfunctions";
  } else {
    node.kind = "other";
  }
  node.name = arn_resource_name(arn);
  node.arn = std::string(text);
  if (!arn.account.empty()) node.account = arn.account;
  if (!arn.region.empty()) node.region = arn.region;
  node.profile = profile;
  if (!arn.account.empty() && !profile) node.detail = fmt::format("Account {} \u2014 no local profile", arn.account);
  return node;
}

MappingNode bucket_node(std::string_view bucket, std::string_view prefix, std::string_view suffix,
                        std::string_view region, const Text& account, std::string_view profile) {
  MappingNode node;
  node.kind = "s3";
  node.name = fmt::format("s3://{}/{}{}", bucket, prefix, suffix.empty() ? std::string() : fmt::format("*{}", suffix));
  node.arn = fmt::format("arn:aws:s3:::{}", bucket);
  node.account = account;
  node.region = std::string(region);
  node.profile = std::string(profile);
  return node;
}

TargetLink target_link_from_arn(std::string relation, std::string_view arn, Text state, Text detail) {
  TargetLink link;
  link.relation = std::move(relation);
  if (auto parsed = parse_arn(arn)) {
    link.service = parsed->service;
    link.name = arn_resource_name(*parsed);
    link.arn = std::string(arn);
  } else {
    // The ARN stays unset for text that doesn't parse; role_policy_send_links tests for that to
    // fill in the service itself.
    link.service = "other";
    link.name = std::string(arn);
  }
  link.state = std::move(state);
  link.detail = std::move(detail);
  return link;
}

TargetProperty target_property(std::string label, std::string value, bool mono) {
  return TargetProperty{std::move(label), std::move(value), mono};
}

Text profile_for_account(const AccountProfiles& accounts, std::string_view account, std::string_view preferred) {
  auto it = accounts.find(std::string(account));
  // An empty list is treated like an unknown account, so front() below has an element to return.
  if (it == accounts.end() || it->second.empty()) return std::nullopt;
  for (const std::string& name : it->second) {
    if (name == preferred) return name;
  }
  return it->second.front();
}

std::string endpoint_display(std::string_view protocol, const Text& endpoint) {
  if (protocol == "sqs" || protocol == "lambda" || protocol == "firehose" || protocol == "application") {
    // For these protocols the endpoint is shown only if it parses as an ARN; other text gets the
    // hidden form.
    if (endpoint && parse_arn(*endpoint)) return *endpoint;
    return fmt::format("{} endpoint (hidden)", protocol);
  }
  if (protocol == "http" || protocol == "https") {
    if (!endpoint) return std::string(protocol);
    const std::string_view url = *endpoint;
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return std::string(protocol);
    std::string_view host = url.substr(sep + 3);
    // The path is cut off before the search for "@", so one in the path is not taken for the end
    // of the user information. After the scheme, u:p@host/x@y becomes u:p@host and then host; a
    // port would stay.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    return fmt::format("{}://{}", url.substr(0, sep), host);
  }
  // Protocols not handled above, e-mail and SMS among them, show their name alone.
  return fmt::format("{} endpoint (hidden)", protocol);
}

void push_mapping(std::vector<BucketMapping>& mappings, std::string source, std::string prefix, std::string suffix,
                  std::vector<std::string> events, Route via, bool filter_interpreted,
                  std::vector<std::string> notes) {
  BucketMapping m;
  // Numbered from the list's current size, m1 first, so ids stay unique as long as mappings are
  // only appended.
  m.id = fmt::format("m{}", mappings.size() + 1);
  m.source = std::move(source);
  m.prefix = std::move(prefix);
  m.suffix = std::move(suffix);
  m.events = std::move(events);
  // Reads the last node, so it must run before via is moved. A route that is empty or ends in a
  // node without an ARN gives an empty text.
  m.targetArn = !via.empty() && via.back().arn ? *via.back().arn : std::string();
  m.via = std::move(via);
  m.filterInterpreted = filter_interpreted;
  m.notes = std::move(notes);
  mappings.push_back(std::move(m));
}

}  // namespace calderix::s3::mappings
