/*
 * Works out a permission report in two AWS calls: STS names the caller, then the IAM simulator
 * says what that caller's policies decide. check_permissions drives the flow:
 * principal_from_caller_arn turns the caller ARN into one the simulator accepts,
 * simulate_principal_actions collects the pages, and classify_simulation_result maps each decision
 * to a state. A failed or timed-out call is sorted into a reason sentence and ends as a report,
 * not as an exception. The cache is the shared state, used in a fixed order: look up, simulate,
 * clear recorded refusals, store.
 */
#include "aws/permission_check.hpp"

#include <fmt/format.h>

#include "aws/client.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "aws/iam_actions.hpp"
#include "aws/permissions_texts.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/with_timeout.hpp"

namespace calderix::aws {

namespace {

// The caller's ARN split into its six parts; the last keeps any further colons.
std::optional<std::array<std::string_view, 6>> split_arn(std::string_view arn) {
  // Only the first five colons split. "arn:aws:sts::111122223333:assumed-role/Dev/s1" leaves
  // parts[3] (the region) empty and puts "assumed-role/Dev/s1" in parts[5]. The parts are views
  // into the caller's text, which must outlive them.
  std::array<std::string_view, 6> parts;
  for (std::size_t i = 0; i < 5; ++i) {
    auto colon = arn.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    parts[i] = arn.substr(0, colon);
    arn.remove_prefix(colon + 1);
  }
  parts[5] = arn;
  if (parts[0] != "arn") return std::nullopt;
  return parts;
}

// Gives every probed action the same state and reason, keeping each one's own write flag.
std::map<std::string, ActionResult> all_actions(ActionState state, std::optional<std::string> reason) {
  std::map<std::string, ActionResult> out;
  for (const auto& a : probed_actions()) out.emplace(a.name, ActionResult{state, a.write, reason});
  return out;
}

// A report of what the simulator said (or, for an account root, everything allowed).
PermissionReport simulator_report(std::string profile, std::string account, std::string principal, std::string region,
                                  std::uint64_t now_ms, std::map<std::string, ActionResult> actions) {
  PermissionReport r;
  r.profile = std::move(profile);
  r.account = std::move(account);
  r.principal = std::move(principal);
  r.region = std::move(region);
  r.checked_at = now_ms;
  r.source = "simulator";
  r.actions = std::move(actions);
  return r;
}

// A missing key, a non-object or a non-string all read as empty text, so callers treat a malformed
// answer like an absent value instead of handling an exception.
std::string text_of(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return {};
  return value[key].get<std::string>();
}

// Milliseconds are cut, not rounded: 1700000000123 gives "2023-11-14T22:13:20Z". gmtime_r fills a
// local tm, so concurrent calls share no buffer; its years count from 1900 and its months from 0.
std::string rfc3339_utc(std::uint64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// Every value is text in a one-element array, even the boolean and the number; the type travels
// beside it. A policy condition on a key that is not supplied makes the simulator list that key as
// missing context. Both time entries come from the same now_ms, so they agree.
Json context_entries(std::string_view region, std::uint64_t now_ms) {
  auto entry = [](std::string_view name, std::string_view type, std::string value) {
    return Json{{"ContextKeyName", name}, {"ContextKeyValues", Json::array({std::move(value)})}, {"ContextKeyType", type}};
  };
  return Json::array({entry("aws:RequestedRegion", "string", std::string(region)),
                      entry("aws:SecureTransport", "boolean", "true"),
                      entry("aws:CurrentTime", "date", rfc3339_utc(now_ms)),
                      entry("aws:EpochTime", "numeric", std::to_string(now_ms / 1000))});
}

// A list in the answer: xml_to_json gives an array, or null for an empty element.
const Json& list_of(const Json& value, const char* key) {
  // A static empty array lets the function return a reference even when there is no list.
  // Otherwise the reference points into value, which must stay alive while it is used.
  static const Json empty = Json::array();
  if (!value.is_object() || !value.contains(key) || !value[key].is_array()) return empty;
  return value[key];
}

bool lists_missing_context(const Json& result) {
  return result.is_object() && result.contains("MissingContextValues") && result["MissingContextValues"].is_array() &&
         !result["MissingContextValues"].empty();
}

// The flag is compared as text, and an absent detail counts as not blocked.
bool blocked_by_organization(const Json& result) {
  if (!result.is_object() || !result.contains("OrganizationsDecisionDetail")) return false;
  return text_of(result["OrganizationsDecisionDetail"], "AllowedByOrganizations") == "false";
}

// Whether the failure means the profile must sign in: by AWS's code, or our own credential
// loading failing; never by words of a message.
bool must_sign_in(const std::exception_ptr& failure) {
  // An exception_ptr can be examined only by rethrowing it. Failures that are not AwsError count
  // as no.
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    return is_sign_in_error(e);
  } catch (...) {
    return false;
  }
}

// AWS refusing credentials that signing in does not mend (access keys, the environment's, a
// credential_process's): the sentence naming the step for their source.
std::optional<std::string> refused_credentials_reason(const std::exception_ptr& failure, std::string_view profile) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    // Errors that signing in does mend are excluded, so this function and must_sign_in never both
    // claim the same failure.
    if (e.kind() == AwsErrorKind::Service && classify_failure(e) == FailureClass::SignedOut && !is_sign_in_error(e)) {
      return sign_in_text(e, profile);
    }
  } catch (...) {
  }
  return std::nullopt;
}

bool refused_by_aws(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    // A substring search covers both "AccessDenied" and "AccessDeniedException".
    return e.kind() == AwsErrorKind::Service &&
           (e.code().find("AccessDenied") != std::string::npos || e.code() == "NotAuthorized");
  } catch (...) {
    return false;
  }
}

// The arguments are taken by value so the coroutine frame owns them across the suspension.
Task<SdkConfig> load_config(ConfigLoader base, std::string profile, std::string region) {
  base.profile = std::move(profile);
  base.region = std::move(region);
  SdkConfig config = co_await base.load();
  // The fallback comes after loading, so a region found by the loader wins over it.
  if (config.region.empty()) config.region = "us-east-1";
  co_return config;
}

}  // namespace

// An assumed-role session is mapped back to its role, because policies hang on the role:
// "arn:aws:sts::111122223333:assumed-role/Dev/s1" becomes "arn:aws:iam::111122223333:role/Dev".
// Users and the account root keep their ARN. Anything else is Unusable, with text holding the
// reason sentence.
CallerPrincipal principal_from_caller_arn(std::string_view arn) {
  using K = CallerPrincipal::Kind;
  auto parts = split_arn(arn);
  if (!parts) return {K::Unusable, std::string(kNotAnArn)};
  const auto& [prefix, partition, service, region, account, resource] = *parts;
  // The account root's resource is plain "root" with no slash, so typed also tells it apart from
  // "user/..." and "assumed-role/...".
  const auto slash = resource.find('/');
  const bool typed = slash != std::string_view::npos;
  const std::string_view type = typed ? resource.substr(0, slash) : std::string_view();
  const std::string_view rest = typed ? resource.substr(slash + 1) : std::string_view();
  if (service == "iam") {
    if (!typed && resource == "root") return {K::AccountRoot, std::string(arn)};
    if (typed && type == "user") return {K::Principal, std::string(arn)};
    return {K::Unusable, std::string(kIdentityKindUnchecked)};
  }
  if (service == "sts" && typed) {
    if (type == "federated-user") return {K::Unusable, std::string(kFederatedUnchecked)};
    if (type == "assumed-role") {
      // Drops the session name. Without a second slash, find gives npos and substr keeps the whole
      // rest.
      std::string_view role = rest.substr(0, rest.find('/'));
      if (role.empty()) return {K::Unusable, std::string(kRoleWithoutName)};
      return {K::Principal, fmt::format("arn:{}:iam::{}:role/{}", partition, account, role)};
    }
  }
  return {K::Unusable, std::string(kIdentityKindUnchecked)};
}

// IAM is one global service per partition, so "us-gov-east-1" maps to "us-gov-west-1" and
// "eu-west-1" to "us-east-1".
std::string iam_home_region(std::string_view region) {
  if (region.starts_with("cn-")) return "cn-north-1";
  if (region.starts_with("us-gov-")) return "us-gov-west-1";
  return "us-east-1";
}

// The order of the tests is the rule. An explicit deny or an allow settles the matter whatever the
// flags say; the later tests see only implicit denials and unrecognised or empty decisions. An
// implicit denial with both flags set is therefore Denied by the organization, not Unknown.
Classification classify_simulation_result(std::string_view action, std::string_view decision, bool missing_context,
                                          bool organization_block) {
  if (decision == "explicitDeny") return {ActionState::Denied, std::string(kExplicitDenyReason)};
  if (decision == "allowed") return {ActionState::Allowed, std::nullopt};
  if (organization_block) return {ActionState::Denied, std::string(kOrganizationReason)};
  if (missing_context) return {ActionState::Unknown, std::string(kMissingContextReason)};
  if (is_account_wide(action)) return {ActionState::Denied, account_wide_denied_reason(action)};
  // A KMS key's own policy can grant access the principal's policies do not show, so the lack of a
  // grant here proves nothing.
  if (action.starts_with("kms:") || action.starts_with("kafka-cluster:")) {
    return {ActionState::Unknown, std::string(kResourcePolicyReason)};
  }
  return {ActionState::Limited, std::string(kLimitedReason)};
}

// Built on simulator_report so both kinds of report fill the same fields; source is then
// overwritten. The reason lands on the report and on each action, and is copied, so the view need
// only last for the call.
PermissionReport unavailable_report(std::string profile, std::string account, std::string principal,
                                    std::string region, std::string_view reason, std::uint64_t now_ms) {
  PermissionReport r = simulator_report(std::move(profile), std::move(account), std::move(principal),
                                        std::move(region), now_ms, all_actions(ActionState::Unknown, std::string(reason)));
  r.source = "unavailable";
  r.unavailable_reason = std::string(reason);
  return r;
}

// The character "|" is not accepted, which keeps the cache's "profile|region" keys splittable at
// their first "|". Bytes outside ASCII fail too.
bool is_valid_check_profile_name(std::string_view profile) {
  if (profile.empty() || profile.size() > 128) return false;
  for (char c : profile) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("-_.@+=,/:").find(c) == std::string_view::npos) return false;
  }
  return true;
}

Task<std::map<std::string, ActionResult>> simulate_principal_actions(const ServiceClient& iam, std::string principal,
                                                                     std::uint64_t now_ms, std::string region) {
  Json names = Json::array();
  for (const auto& a : probed_actions()) names.push_back(a.name);
  Json params = {{"PolicySourceArn", principal},
                 {"ActionNames", std::move(names)},
                 {"ContextEntries", context_entries(region, now_ms)},
                 {"MaxItems", "1000"}};
  std::map<std::string, ActionResult> results;
  // The lambda holds references to results and the other locals, which is sound because paginate
  // is awaited here, in the frame that owns them.
  co_await paginate(iam, "SimulatePrincipalPolicy", std::move(params), "Marker", "Marker", [&](const Json& page) {
    for (const Json& result : list_of(page, "EvaluationResults")) {
      std::string action = text_of(result, "EvalActionName");
      const ProbedAction* probed = find_probed_action(action);
      // Names that are not probed are skipped, so the map never holds an action without a known
      // write flag. Actions the simulator left out are absent from the map; check_permissions
      // fills them in.
      if (!probed) continue;
      auto c = classify_simulation_result(action, text_of(result, "EvalDecision"), lists_missing_context(result),
                                          blocked_by_organization(result));
      results[action] = ActionResult{c.state, probed->write, std::move(c.reason)};
    }
    return true;
  });
  co_return results;
}

// Two region values run through this function. The region argument stays the text the caller gave
// and forms the cache keys; resolved is what the configuration settled on and goes into the
// report. With region "" and a configured "eu-west-1", the key ends in "|" while the report says
// "eu-west-1". The cache is held by reference and must outlive the task.
Task<PermissionReport> check_permissions(PermissionsCache& cache, std::string profile, std::string region, bool force,
                                         PermissionCheckOptions options) {
  // Outside the try blocks, so this error reaches the caller.
  if (!is_valid_check_profile_name(profile)) throw UserError(invalid_profile_name_text(profile));

  // Who is calling.
  std::string resolved = region.empty() ? "us-east-1" : region;
  std::optional<Json> identity;
  std::exception_ptr failure;
  try {
    SdkConfig config = co_await load_config(options.base, profile, region);
    // Copied before config is moved away, and before the call, so a timeout or failure report also
    // names the loaded region.
    resolved = config.region;
    ServiceClient sts(std::move(config), services::sts);
    auto answer = co_await with_timeout(sts.call("GetCallerIdentity"), options.identity_limit);
    // An empty result means the time limit passed. The report is returned without being stored, so
    // the next check asks STS again.
    if (!answer) co_return unavailable_report(profile, "", "", resolved, kStsTimedOut, cache.now_ms());
    identity = std::move(*answer);
  } catch (...) {
    // Only kept here and sorted below. The variable serves the simulator call too, and is still
    // null by then because an identity failure returns first.
    failure = std::current_exception();
  }
  if (failure) {
    const bool sign_in = must_sign_in(failure);
    const auto keys = refused_credentials_reason(failure, profile);
    // keys must outlive the call below, which takes a view of its text.
    auto report = unavailable_report(profile, "", "", resolved,
                                     sign_in ? kSignInToCheck : keys ? std::string_view(*keys) : kCouldNotReach,
                                     cache.now_ms());
    report.needs_sign_in = sign_in;
    co_return report;
  }
  // A missing field reads as empty. An empty ARN becomes Unusable below, and store does not keep a
  // report with an empty account.
  const std::string account = text_of(*identity, "Account");
  const std::string caller = text_of(*identity, "Arn");

  // Whose policies decide.
  auto principal = principal_from_caller_arn(caller);
  if (principal.kind == CallerPrincipal::Kind::Unusable) {
    co_return cache.store(profile, region,
                          unavailable_report(profile, account, caller, resolved, principal.text, cache.now_ms()));
  }
  if (principal.kind == CallerPrincipal::Kind::AccountRoot) {
    co_return cache.store(profile, region,
                          simulator_report(profile, account, caller, resolved, cache.now_ms(),
                                           all_actions(ActionState::Allowed, std::nullopt)));
  }
  const std::string arn = principal.text;
  // The key names the principal, not the profile, so two profiles that assume the same role share
  // one report when their region text is equal.
  const std::string key = principal_key(account, arn, region);
  if (!force) {
    if (auto stored = cache.fresh(key)) {
      // The report may have been made for another profile with the same principal. Mapping this
      // profile lets get_report find it, and the name is changed only on the copy.
      cache.map_profile(profile, region, key);
      stored->profile = profile;
      co_return cache.apply_denied(std::move(*stored), key);
    }
  }

  // What the simulator says.
  const std::uint64_t now = cache.now_ms();
  std::optional<std::map<std::string, ActionResult>> simulated;
  bool timed_out = false;
  try {
    // The client talks to IAM's home region, while resolved goes into the simulated context as the
    // requested region.
    SdkConfig config = co_await load_config(options.base, profile, iam_home_region(resolved));
    ServiceClient iam(std::move(config), services::iam);
    simulated = co_await with_timeout(simulate_principal_actions(iam, arn, now, resolved), options.simulator_limit);
    timed_out = !simulated;
  } catch (...) {
    failure = std::current_exception();
  }
  // Old refusals stay visible to readers until the simulator call has ended, then go before the
  // new report is stored, so they are not laid over it.
  cache.forget_denied(key);
  PermissionReport report;
  if (timed_out) {
    report = unavailable_report(profile, account, arn, resolved, kSimulatorTimedOut, cache.now_ms());
  } else if (failure) {
    // A refusal is tested first: AWS recognised the caller but denied the simulator call, so
    // signing in again is not the advice to give.
    const bool refused = refused_by_aws(failure);
    const bool sign_in = !refused && must_sign_in(failure);
    const auto keys = refused ? std::nullopt : refused_credentials_reason(failure, profile);
    const std::string_view reason = refused ? kSimulatorRefused
                                    : sign_in ? kSignInToCheck
                                    : keys    ? std::string_view(*keys)
                                              : kSimulatorNoAnswer;
    report = unavailable_report(profile, account, arn, resolved, reason, cache.now_ms());
    report.needs_sign_in = sign_in;
    // Like a needed sign-in, refused keys are not kept: the next check asks again once mended.
    if (keys) co_return report;
  } else {
    report = simulator_report(profile, account, arn, resolved, cache.now_ms(), std::move(*simulated));
    // try_emplace leaves answered actions alone and adds the rest as Unknown, so the report covers
    // every probed action.
    for (const auto& a : probed_actions()) {
      report.actions.try_emplace(a.name, ActionResult{ActionState::Unknown, a.write, std::string(kNoAnswerReason)});
    }
  }
  // store hands a report that needs sign-in straight back without keeping it.
  co_return cache.store(profile, region, std::move(report));
}

}  // namespace calderix::aws
