/*
 * Answers which AWS account a profile belongs to and which KMS aliases it can offer. The lookup
 * for many profiles runs profile_account concurrently and turns each failure into text in that
 * profile's entry, so one bad profile does not spoil the rest. The single-profile functions throw
 * a UserError instead. Both ways word a failed AWS call through secrets_failure_text, using the
 * action phrases below.
 */
#include "secrets/account_lookups.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "aws/services.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/secrets_s3.hpp"
#include "secrets/secrets_texts.hpp"

namespace calderix::secrets {
namespace {

constexpr std::string_view kIdentifyAction = "identify the AWS account";
constexpr std::string_view kListAliasesAction = "list KMS aliases";

// Gives nullopt for a non-object, a missing key or a value that is not a string, such as null or a
// number, so callers can read AWS answers without checking types first.
std::optional<std::string> text_member(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_string()) return std::nullopt;
  return value[key].get<std::string>();
}

// Skips four colons and takes the text up to the next one. In
// "arn:aws:kms:us-east-1:111122223333:alias/app" start ends at 22 and the fifth colon is at 34,
// giving "111122223333". With fewer than four colons there is no result; with exactly four, the
// rest of the string is taken.
std::optional<std::string> account_of_arn(const std::string& arn) {
  std::size_t start = 0;
  for (int field = 0; field < 4; ++field) {
    const std::size_t colon = arn.find(':', start);
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
  const std::size_t end = arn.find(':', start);
  return arn.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// A rejected profile name returns early with its own sentence, before any configuration is loaded.
// Later failures, including those from loading the configuration, go into entry.error too.
Task<ProfileAccount> profile_account(std::string profile) {
  ProfileAccount entry;
  entry.profile = profile;
  try {
    validate_secrets_profile(profile);
  } catch (const UserError& e) {
    entry.error = e.what();
    co_return entry;
  }
  std::exception_ptr failure;
  try {
    aws::ConfigLoader loader = aws::new_config_loader();
    loader.profile = profile;
    loader.region = "us-east-1";
    aws::ServiceClient sts(co_await loader.load(), aws::services::sts);
    const Json answer = co_await sts.call("GetCallerIdentity");
    // An answer without an account is stored as empty text, while a failed call leaves the account
    // as it was and sets the error.
    entry.account = text_member(answer, "Account").value_or("");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) entry.error = secrets_failure_text(kIdentifyAction, profile, failure);
  co_return entry;
}

Task<std::vector<ProfileAccount>> secrets_profile_accounts(std::vector<std::string> profiles) {
  // Profiles beyond the limit are dropped without an entry, so the answer can be shorter than the
  // request.
  if (profiles.size() > kMaxAccountLookups) profiles.resize(kMaxAccountLookups);
  if (profiles.empty()) co_return std::vector<ProfileAccount>{};
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<Task<ProfileAccount>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(profiles.size());
  // Deferred operations do not start here; the group launches them together when it is awaited.
  for (const std::string& p : profiles) ops.push_back(asio::co_spawn(ex, profile_account(p), asio::deferred));
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  // Waits for all, even after a failure. Results and failures follow the launch order, not the
  // order of completion, so index i still belongs to profiles[i].
  auto [order, failures, results] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  // profile_account reports its own failures; anything that still escaped becomes the generic sentence.
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!failures[i]) continue;
    results[i] = ProfileAccount{profiles[i], std::nullopt, secrets_failure_text(kIdentifyAction, profiles[i], failures[i])};
  }
  // The explicit move is needed because a structured binding is not moved implicitly on return.
  co_return std::move(results);
}

Task<CallerIdentity> identify_caller(std::string profile, std::string region) {
  if (region.empty()) region = "us-east-1";
  // Stands outside the try block, so an error from loading the configuration reaches the caller
  // unchanged.
  aws::ServiceClient sts(co_await load_secrets_sdk_config(profile, region), aws::services::sts);
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await sts.call("GetCallerIdentity");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(secrets_failure_text(kIdentifyAction, profile, failure));
  co_return CallerIdentity{text_member(answer, "Account").value_or(""), text_member(answer, "Arn").value_or("")};
}

Task<KmsAliasList> secrets_kms_aliases(std::string profile, std::string region) {
  aws::SdkConfig config = co_await load_secrets_sdk_config(profile, region);
  // Tested on the loaded configuration, not on the argument, because the loaded region is the one
  // used for the call and reported in the list.
  if (config.region.empty()) throw UserError("Choose a region.");
  KmsAliasList list;
  list.profile = profile;
  // Must be read before the configuration is moved into the client below.
  list.region = config.region;
  aws::ServiceClient kms(std::move(config), aws::services::kms);
  std::exception_ptr failure;
  try {
    std::optional<std::string> marker;
    for (;;) {
      Json params = {{"Limit", 100}};
      if (marker) params["Marker"] = *marker;
      const Json page = co_await kms.call("ListAliases", std::move(params));
      if (page.contains("Aliases") && page["Aliases"].is_array()) {
        for (const Json& a : page["Aliases"]) {
          auto name = text_member(a, "AliasName");
          auto arn = text_member(a, "AliasArn");
          auto target = text_member(a, "TargetKeyId");
          // Drops incomplete entries, such as an alias without a target key, and the aliases AWS
          // reserves for itself, such as "alias/aws/s3".
          if (!name || !arn || !target || name->starts_with("alias/aws/")) continue;
          list.aliases.push_back(KmsAlias{*name, *arn, *target});
        }
      }
      const bool truncated = page.contains("Truncated") && page["Truncated"].is_boolean() && page["Truncated"].get<bool>();
      marker = text_member(page, "NextMarker");
      // Both conditions are needed: a truncated page without a marker would make the next request
      // ask for the first page again, without end.
      if (!truncated || !marker) break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure on a later page discards the aliases already gathered; a partial list is never
  // returned.
  if (failure) throw UserError(secrets_failure_text(kListAliasesAction, profile, failure));
  std::stable_sort(list.aliases.begin(), list.aliases.end(),
                   [](const KmsAlias& a, const KmsAlias& b) { return a.alias_name < b.alias_name; });
  // ListAliases covers a single account, so the first ARN speaks for the whole list. With no alias
  // left after filtering, the account is not filled in.
  if (!list.aliases.empty()) list.account = account_of_arn(list.aliases.front().alias_arn);
  co_return list;
}

}  // namespace calderix::secrets
