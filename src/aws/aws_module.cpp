// The aws folder's one entry: its states and commands, installed at start by src/app/modules.cpp.
#include "aws/aws_commands.hpp"
#include "aws/credential_texts.hpp"
#include "aws/failure_class.hpp"
#include "aws/loaders.hpp"
#include "aws/network_log/network_log_commands.hpp"
#include "aws/permission_check.hpp"
#include "aws/permissions_cache.hpp"
#include "aws/permissions_texts.hpp"
#include "aws/sso_login.hpp"
#include "core/json/json.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"
#include "dispatch/refusal_details.hpp"

namespace calderix::aws {
namespace {

using dispatch::CommandContext;
using dispatch::NoArgs;

struct PermissionsGetArgs {
  std::string profile;
  std::optional<std::string> region;
};

struct ProfileArgs {
  std::string profile;
};

struct LegacyAccountsArgs {
  std::vector<std::string> record_ids;
};

struct PermissionsCheckArgs {
  std::string profile;
  std::optional<std::string> region;
  bool force = false;
};

}  // namespace
}  // namespace calderix::aws

CALDERIX_RECORD(calderix::aws::AwsProfileList, "AwsProfileList", false, required("profiles", &A::profiles),
                optional("defaultProfile", &A::default_profile), required("regions", &A::regions),
                required("files", &A::files), required("notes", &A::notes));
CALDERIX_RECORD(calderix::aws::PermissionsGetArgs, "PermissionsGetArgs", false, required("profile", &A::profile),
                optional("region", &A::region));

CALDERIX_RECORD(calderix::aws::ProfileArgs, "ProfileArgs", false, required("profile", &A::profile));

CALDERIX_RECORD(calderix::aws::LegacyAccountsArgs, "LegacyAccountsArgs", false,
                required("recordIds", &A::record_ids));

CALDERIX_RECORD(calderix::aws::PermissionsCheckArgs, "PermissionsCheckArgs", false,
                required("profile", &A::profile), optional("region", &A::region), required("force", &A::force));

namespace calderix::aws {
namespace {

Json permissions_get(const PermissionsGetArgs& a, CommandContext& ctx) {
  auto report = ctx.state<PermissionsCache>("cache").get_report(a.profile, a.region.value_or(""));
  return report ? codec::write(*report) : Json(nullptr);
}

Task<Json> permissions_check(const PermissionsCheckArgs& a, CommandContext& ctx) {
  auto& cache = ctx.state<PermissionsCache>("cache");
  PermissionCheckOptions options;  // a named value: g++ 12 frees a temporary class argument of a coroutine twice
  auto report = co_await check_permissions(cache, a.profile, a.region.value_or(""), a.force, options);
  co_return codec::write(report);
}

// Signs the profile in with the AWS CLI; its reports are forgotten afterwards, so the next
// check asks AWS again. The page it asks to open and the code to enter there reach the pages
// as "aws:sign-in" events while the CLI waits for the user.
Task<Json> aws_sso_login(const ProfileArgs& a, CommandContext& ctx) {
  if (auto refused = validate_sso_login_name(a.profile)) throw UserError(*refused);
  SsoLoginOptions options;  // a named value, as above
  options.timers = ctx.state<SsoLoginTimers>("sign-in timers");
  Shell& shell = ctx.app().shell();
  options.on_prompt = [&shell, profile = a.profile](const SignInPrompt& prompt) {
    shell.emit("aws:sign-in", Json{{"profile", profile}, {"url", prompt.url}, {"code", prompt.code}});
  };
  auto failed = co_await run_aws_sso_login(resolve_sso_login_target(a.profile), options);
  if (failed) throw UserError(*failed);
  ctx.state<PermissionsCache>("cache").forget_profile(a.profile);
  co_return nullptr;
}

// Ends the running sign-in, if any: true when one was running.
Json aws_sso_login_cancel(const NoArgs&, CommandContext&) { return sign_in_control().cancel(); }

// Opens the address the running sign-in's CLI printed in the desktop's browser. The page names
// no address: only the one the CLI gave, and only an https one, is ever opened.
Json aws_sso_login_open(const NoArgs&, CommandContext& ctx) {
  auto url = sign_in_control().url();
  if (!url || !url->starts_with("https://")) throw UserError(std::string(kNoSignInPage));
  if (auto failed = ctx.app().shell().open_url(*url)) throw UserError(std::string(kCouldNotOpenSignInPage));
  return nullptr;
}

Json legacy_accounts(const LegacyAccountsArgs& a, CommandContext& ctx) {
  return remove_legacy_s3_accounts(ctx.state<CredentialStore>("store"), a.record_ids);
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.emplace_state<AwsProfileClientState>();
  Shell& shell = module.app().shell();
  module.emplace_state<PermissionsCache>(PermissionsCache::Options{
      .emit_denied = [&shell](const Json& payload) { shell.emit("permissions:denied", payload); }});
  module.emplace_state<CredentialStore>(std::nullopt, secret_service_key_store());
  module.add("list_aws_profiles", &list_aws_profiles);
  register_network_log_commands(module);
  module.emplace_state<SsoLoginTimers>();
  // A sentence asking the user to sign in tells the page so, which then offers a Sign in button.
  module.emplace_state<dispatch::RefusalDetails>(dispatch::RefusalDetails{[](std::string_view sentence) {
    auto need = read_sign_in_text(sentence);
    if (!need) return Json(nullptr);
    Json failure{{"class", failure_class_name(FailureClass::SignedOut)}};
    if (!need->profile.empty()) failure["profile"] = need->profile;
    return failure;
  }});
  module.add("aws_sso_login", &aws_sso_login);
  module.add("aws_sso_login_cancel", &aws_sso_login_cancel);
  module.add("aws_sso_login_open", &aws_sso_login_open);
  module.add("remove_legacy_s3_accounts", &legacy_accounts);
  module.add("permissions_get", &permissions_get);
  module.add("permissions_check", &permissions_check);
}

}  // namespace calderix::aws
