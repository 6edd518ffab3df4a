// The AWS access commands of the pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aws/credentials/credential_store.hpp"
#include "aws/profile_names.hpp"

#include "dispatch/no_args.hpp"

namespace calderix::dispatch {
class CommandContext;
}

namespace calderix::aws {

// The profile names of the AWS configuration and shared credentials files, sorted, each once,
// with the profile the environment chooses, the files searched and what was wrong with them.
AwsProfileList list_aws_profiles(const dispatch::NoArgs&, dispatch::CommandContext& ctx);

// Removes the access keys that S3 connections of earlier versions kept in the credential
// store and answers how many connections went away: the ids found in the store, joined by the
// ids the page still knows (each once). Logs a warning when that is more than none; a store
// that cannot be written throws UserError with its sentence.
std::uint64_t remove_legacy_s3_accounts(CredentialStore& store, const std::vector<std::string>& record_ids);


}  // namespace calderix::aws
