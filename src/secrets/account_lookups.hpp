// The AWS accounts behind local profiles (STS GetCallerIdentity) and the customer-managed KMS
// aliases a profile sees in a region (KMS ListAliases), asked of AWS on every call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"

namespace calderix::secrets {

// Exactly one of account and error is set; account is empty when STS named none.
struct ProfileAccount {
  std::string profile;
  std::optional<std::string> account;
  std::optional<std::string> error;
};

struct KmsAlias {
  std::string alias_name;
  std::string alias_arn;
  std::optional<std::string> target_key_id;
};

struct KmsAliasList {
  std::string profile;
  std::string region;
  std::optional<std::string> account;
  std::vector<KmsAlias> aliases;
};

struct CallerIdentity {
  std::string account;
  std::string arn;
};

inline constexpr std::size_t kMaxAccountLookups = 50;

// The account of one profile, asked through us-east-1. Never fails: a failure is the error member.
Task<ProfileAccount> profile_account(std::string profile);

// The first 50 profiles looked up at once; one entry per profile taken, in the order given.
Task<std::vector<ProfileAccount>> secrets_profile_accounts(std::vector<std::string> profiles);

// The account and caller ARN of the profile (region empty: us-east-1). Throws UserError.
Task<CallerIdentity> identify_caller(std::string profile, std::string region);

// Every page of ListAliases, without the aliases of AWS managed keys and those pointing at no
// key, sorted by name. An empty region means the profile's own. Throws UserError.
Task<KmsAliasList> secrets_kms_aliases(std::string profile, std::string region);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::ProfileAccount, "ProfileAccount", false, required("profile", &A::profile),
                defaulted("account", &A::account), defaulted("error", &A::error));
CALDERIX_RECORD(calderix::secrets::KmsAlias, "KmsAlias", false, required("aliasName", &A::alias_name),
                required("aliasArn", &A::alias_arn), defaulted("targetKeyId", &A::target_key_id));
CALDERIX_RECORD(calderix::secrets::KmsAliasList, "KmsAliasList", false, required("profile", &A::profile),
                required("region", &A::region), defaulted("account", &A::account),
                defaulted("aliases", &A::aliases));
