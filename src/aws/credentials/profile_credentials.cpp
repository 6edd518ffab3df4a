/*
 * Turns a named AWS profile into access keys and caches them until they near expiry or the profile
 * files change. A request enters through credentials(), which answers from the cache or runs
 * resolve() over the loaded profile set. resolve() picks one source from the profile's settings
 * and may call itself for a source_profile, carrying the names visited so that a cycle is caught.
 * The STS and SSO requests go through call_config() and as_credentials_step(), so a refusal
 * becomes a credentials error with a cause while a transport failure passes unchanged. The cache
 * fields share one mutex, which is not held while a source is being asked.
 */
#include "aws/credentials/profile_credentials.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "core/text/ascii.hpp"
#include "core/text/time_text.hpp"
#include "aws/credentials/process_runner.hpp"
#include "core/process/tool_runner.hpp"
#include "aws/config/profile_file.hpp"
#include "aws/credentials/sso_token.hpp"
#include "aws/credential_texts.hpp"
#include "aws/profile_names.hpp"
#include "core/files/app_log.hpp"
#include "core/text/utf8.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::aws {

namespace {

[[noreturn]] void fail(CredentialCause cause, const std::string& text) {
  throw AwsError(AwsErrorKind::Credentials, text).with_credential_cause(cause);
}

// The profile must sign in: its one sentence, with the profile and what was found of its token
// carried for whoever needs more than the words.
[[noreturn]] void fail_sign_in(const std::string& profile, SsoTokenState token) {
  throw AwsError(AwsErrorKind::Credentials, sign_in_text(profile, token))
      .with_credential_cause(CredentialCause::SignInNeeded)
      .with_profile(profile)
      .with_sso_token(token);
}

// What a refusal met while loading credentials shows: AWS's code and message.
std::string answer_of(const AwsError& e) {
  // With code "AccessDenied" and message "not allowed" this gives "AccessDenied: not allowed";
  // without a message just the code, and without a code the error's detail.
  if (e.code().empty()) return e.detail();
  return e.message().empty() ? e.code() : e.code() + ": " + e.message();
}

// Runs a call of credential loading. An answer refusing it becomes a credentials error of the
// cause `refused` names (the sentence made from AWS's words) for the profile; a request that
// got no answer stays the transport failure it is.
template <class T, class Refused>
Task<T> as_credentials_step(Task<T> step, Refused refused, std::string profile) {
  // The replacement error is built inside the handler but thrown after it. `refused` may hold
  // references into the calling coroutine's frame: callers must await this task before their
  // locals go away, as the three callers here do.
  std::optional<AwsError> wrapped;
  try {
    co_return co_await std::move(step);
  } catch (const AwsError& e) {
    // Only Service errors go on to be reworded. Credentials errors already carry their cause, and
    // the remaining kinds keep their own kind for the caller.
    if (e.kind() == AwsErrorKind::Credentials || e.kind() != AwsErrorKind::Service) throw;
    auto [cause, text] = refused(e);
    wrapped = AwsError(AwsErrorKind::Credentials, std::move(text));
    wrapped->with_credential_cause(cause).with_cause(answer_of(e)).with_profile(profile);
  }
  throw *wrapped;
}

// Gives the file's text without surrounding blanks, since a newline at the end of a token file
// would otherwise be sent as part of the token. A file that cannot be opened is a Settings failure
// of the profile.
std::string read_text_file(const std::string& profile, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(CredentialCause::Settings, unusable_settings_text(profile, "its web_identity_token_file " + path + " cannot be read"));
  std::stringstream buf;
  buf << in.rdbuf();
  return std::string(trim_ascii(buf.str()));
}

// Reads the Credentials object shared by both STS calls. Fields that are missing or not strings
// become empty, so the check on the two keys below covers an absent object, an absent key and a
// wrong type alike. An Expiration that does not parse leaves the keys without one, and
// credentials() then holds them until the files change or invalidate() is called. The origin is
// left for the caller to set.
Credentials from_sts(const Json& result, const char* source, const std::string& profile, const std::string& role_arn) {
  const Json& c = result.contains("Credentials") ? result["Credentials"] : Json::object();
  auto text = [&](const char* key) { return c.contains(key) && c[key].is_string() ? c[key].get<std::string>() : std::string(); };
  Credentials creds{text("AccessKeyId"), text("SecretAccessKey"), text("SessionToken"), std::nullopt, source};
  std::chrono::system_clock::time_point exp;
  if (parse_time(text("Expiration"), exp)) creds.expiration = exp;
  if (creds.access_key_id.empty() || creds.secret_access_key.empty()) {
    fail(CredentialCause::RoleRefused, role_refused_text(profile, role_arn, "STS answered without credentials"));
  }
  return creds;
}

// Uses the overload that reports through an error code, so a path that cannot be examined counts
// as absent instead of throwing.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// Returns the error instead of throwing it, so callers can also use it outside resolution. A
// failure to work out either path is reported with its own text as NoCredentials. Only "default"
// with neither file present means nothing is configured; "default" with one file present, or
// another name with none, is ProfileNotFound.
AwsError missing_profile_error(const std::string& name, const Environment& env) {
  std::string config, credentials;
  try {
    config = aws_file_path("AWS_CONFIG_FILE", "config", env);
    credentials = aws_file_path("AWS_SHARED_CREDENTIALS_FILE", "credentials", env);
  } catch (const std::exception& e) {
    return AwsError(AwsErrorKind::Credentials, e.what()).with_credential_cause(CredentialCause::NoCredentials);
  }
  const bool any = file_exists(config) || file_exists(credentials);
  if (!any && name == "default") {
    return AwsError(AwsErrorKind::Credentials, no_credentials_configured_text(config, credentials))
        .with_credential_cause(CredentialCause::NoCredentials);
  }
  return AwsError(AwsErrorKind::Credentials, profile_not_found_text(name, config, credentials, any))
      .with_credential_cause(CredentialCause::ProfileNotFound);
}

namespace {


// Holds the cache for one profile. The profile name and context stay as the constructor left them,
// so they are read without the lock.
class ProfileProvider final : public CredentialsProvider {
 public:
  ProfileProvider(std::string profile, ChainContext ctx) : profile_(std::move(profile)), ctx_(std::move(ctx)) {
    // Fills in the environment and HTTP client once, which lets the other methods dereference them
    // without a null check. A missing clock is handled in clock() instead.
    if (!ctx_.env) ctx_.env = shared_process_environment();
    if (!ctx_.http) ctx_.http = default_http_client();
  }

  Task<Credentials> credentials() override {
    // The profile set is held in this coroutine's frame for the whole resolution, because
    // resolve() and the methods below keep references into it across their awaits.
    auto files = load_profile_set(*ctx_.env);
    auto now = clock().wall_now();
    {
      std::lock_guard lock(mu_);
      // A cached answer needs the same file generation and, if it expires, a renewal time still
      // ahead. Keys without an expiration are kept for as long as the generation stays the same.
      if (cached_ && generation_ == files->generation && (!cached_->expiration || refresh_at_ > now)) {
        co_return *cached_;
      }
    }
    std::vector<std::string> chain;
    // The lock is released before this await, so a slow process or request does not block other
    // threads on the mutex. Callers that find the cache stale at the same moment each resolve, and
    // the last to finish fills it. A failure throws past the assignments below and leaves the
    // cache as it was.
    Credentials creds = co_await resolve(*files, profile_, chain);
    std::lock_guard lock(mu_);
    cached_ = creds;
    generation_ = files->generation;
    // Renewed a while before they expire; keys that came with less time than that left are used
    // until they expire, instead of asking their source again for every request.
    if (creds.expiration) {
      // With a 300 second window, keys fetched at 11:00 that expire at 12:00 are renewed from
      // 11:55. Keys fetched at 11:57 with the same expiry have already passed 11:55, so they are
      // used until 12:00.
      refresh_at_ = *creds.expiration - ctx_.refresh_window > now ? *creds.expiration - ctx_.refresh_window
                                                                  : *creds.expiration;
    }
    co_return creds;
  }

  // Clearing the keys is enough to force the next call to resolve again: the generation and
  // renewal time are looked at only when keys are cached.
  void invalidate() override {
    std::lock_guard lock(mu_);
    cached_.reset();
  }

 private:
  const Clock& clock() const { return ctx_.timers.clock ? *ctx_.timers.clock : system_clock(); }

  // Builds the configuration for a request made while loading credentials. It takes its
  // credentials as an argument and never uses this provider, since a request signed by the
  // provider being resolved would wait on itself.
  SdkConfig call_config(const std::string& region, std::shared_ptr<CredentialsProvider> creds) const {
    SdkConfig c;
    c.region = region;
    c.credentials = std::move(creds);
    c.http = ctx_.http;
    c.env = ctx_.env;
    c.timers = ctx_.timers;
    c.skew = ctx_.skew;
    c.ca_bundle = ctx_.ca_bundle;
    c.ca_bundle_setting = ctx_.ca_bundle_setting;
    return c;
  }

  // The access keys written in profile `name`, if it has any.
  static std::optional<Credentials> static_keys(const ProfileSection& p, const std::string& name) {
    auto id = p.get("aws_access_key_id"), secret = p.get("aws_secret_access_key");
    // Half a pair counts as no keys, so resolution goes on to its next choice or its own error
    // instead of signing with an empty id or secret.
    if (!id || !secret || id->empty() || secret->empty()) return std::nullopt;
    Credentials keys{*id, *secret, p.get("aws_session_token").value_or(""), std::nullopt, "static"};
    keys.origin = {CredentialSource::AccessKeys, name, !keys.session_token.empty()};
    return keys;
  }

  // Needs both the id and the secret. The session token is optional, and the origin records
  // whether there was one.
  std::optional<Credentials> environment_keys() const {
    auto id = ctx_.env->non_empty("AWS_ACCESS_KEY_ID"), secret = ctx_.env->non_empty("AWS_SECRET_ACCESS_KEY");
    if (!id || !secret) return std::nullopt;
    Credentials keys{*id, *secret, ctx_.env->non_empty("AWS_SESSION_TOKEN").value_or(""), std::nullopt, "environment"};
    keys.origin = {CredentialSource::Environment, {}, !keys.session_token.empty()};
    return keys;
  }

  // Considers only the profile's own region setting, then falls back to us-east-1; region
  // variables in the environment are not looked at here.
  std::string region_for(const ProfileSection& p) const {
    if (auto r = p.get("region"); r && !r->empty()) return *r;
    return "us-east-1";
  }

  // Finds the keys of profile `name`, taking the first kind of source its settings name. `chain`
  // lists the profiles already entered, outermost first, and must start empty. The order of the
  // branches is the order of precedence, so moving one changes which credentials a profile with
  // several settings uses.
  Task<Credentials> resolve(const ProfileSet& files, const std::string& name, std::vector<std::string>& chain) {
    const ProfileSection* p = files.profile(name);
    if (!p) {
      // The empty chain limits the environment's keys to a "default" asked for directly. A
      // "default" reached through source_profile and defined in no file is reported as missing.
      if (name == "default" && chain.empty()) {
        if (auto env = environment_keys()) co_return *env;
      }
      missing_profile(name);
    }
    // If a sources b and b sources a, the second visit to a finds the chain holding a and b, and
    // the message shows "a -> b -> a". Without this check the recursion would not end.
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
      std::string path;
      for (const auto& n : chain) path += n + " -> ";
      fail(CredentialCause::Settings,
           unusable_settings_text(profile_, "the source_profile settings form a cycle (" + path + name + ")"));
    }
    chain.push_back(name);

    auto role_arn = p->get("role_arn");
    auto source_profile = p->get("source_profile");
    auto credential_source = p->get("credential_source");
    auto token_file = p->get("web_identity_token_file");

    // When both are set, source_profile wins and credential_source is ignored. This branch also
    // comes before the web identity one, so a token file beside a source is not used.
    if (role_arn && (source_profile || credential_source)) {
      Credentials source;
      if (source_profile) {
        const ProfileSection* sp = files.profile(*source_profile);
        std::optional<Credentials> keys = sp ? static_keys(*sp, *source_profile) : std::nullopt;
        // A profile that names itself as source uses its own keys; otherwise a source with
        // keys ends the chain there, and one without is resolved in turn.
        if (*source_profile == name) {
          // Handled without recursion: entering the same name again would be reported as a cycle.
          if (!keys) {
            fail(CredentialCause::Settings,
                 unusable_settings_text(name, "it names itself as source_profile but has no access keys"));
          }
          source = *keys;
        } else if (keys && !sp->has("role_arn")) {
          source = *keys;
        } else {
          source = co_await resolve(files, *source_profile, chain);
        }
      } else if (*credential_source == "Environment") {
        auto env = environment_keys();
        if (!env) fail(CredentialCause::NoCredentials, environment_keys_missing_text(name));
        source = *env;
      } else {
        fail(CredentialCause::Settings,
             unusable_settings_text(name, "credential_source " + *credential_source + " is not available on this computer"));
      }
      co_return co_await assume_role(name, *p, *role_arn, source);
    }
    // Reached only when role_arn has no source beside it. A role_arn that gets past this line is
    // an error even if the profile also holds keys, so the profile never quietly acts without its
    // role.
    if (role_arn && token_file) co_return co_await web_identity(name, *p, *role_arn, *token_file);
    if (role_arn) {
      fail(CredentialCause::Settings,
           unusable_settings_text(name, "it sets role_arn without source_profile or credential_source"));
    }
    // Any one of the three settings commits the profile to SSO. An incomplete set then fails
    // inside sso() instead of falling through to the process or the static keys.
    if (p->has("sso_session") || p->has("sso_start_url") || p->has("sso_account_id")) co_return co_await sso(files, *p, name);
    if (auto process = p->get("credential_process"); process && !process->empty()) {
      co_return co_await credential_process(name, *process);
    }
    if (auto keys = static_keys(*p, name)) co_return *keys;
    fail(CredentialCause::NoCredentials, profile_without_credentials_text(name));
  }

  // Marked noreturn so that resolve() can use the profile pointer after its null check.
  [[noreturn]] void missing_profile(const std::string& name) const { throw missing_profile_error(name, *ctx_.env); }

  // Asks STS for the role's keys with a request signed by `source`. The default session name ends
  // in the clock's milliseconds, which tells sessions apart. A profile with mfa_serial is turned
  // down before a request is made.
  Task<Credentials> assume_role(const std::string& name, const ProfileSection& p, const std::string& role_arn,
                                Credentials source) {
    Json params = {{"RoleArn", role_arn},
                   {"RoleSessionName", p.get("role_session_name").value_or("calderix-" + std::to_string(clock().now_ms()))}};
    if (auto ext = p.get("external_id")) params["ExternalId"] = *ext;
    if (auto dur = p.get("duration_seconds")) params["DurationSeconds"] = *dur;
    if (p.has("mfa_serial")) {
      fail(CredentialCause::Settings,
           unusable_settings_text(name, "its role needs an MFA code (mfa_serial), which this program cannot ask for"));
    }
    auto refused = [&](const AwsError& e) {
      return std::pair(CredentialCause::RoleRefused, role_refused_text(name, role_arn, answer_of(e)));
    };
    // The role's keys come from where its source's did: a refusal of them is mended there.
    CredentialOrigin origin = source.origin;
    ServiceClient sts(call_config(region_for(p), static_credentials(std::move(source))), services::sts);
    Json result = co_await as_credentials_step(sts.call("AssumeRole", params), refused, name);
    Credentials creds = from_sts(result, "assume-role", name, role_arn);
    creds.origin = std::move(origin);
    co_return creds;
  }

  Task<Credentials> web_identity(const std::string& name, const ProfileSection& p, const std::string& role_arn,
                                 const std::string& token_file) {
    Json params = {{"RoleArn", role_arn},
                   {"RoleSessionName", p.get("role_session_name").value_or("calderix-" + std::to_string(clock().now_ms()))},
                   {"WebIdentityToken", read_text_file(name, token_file)}};
    // Sent without signing keys: the token in the parameters is what proves the caller's identity.
    ServiceClient sts(call_config(region_for(p), anonymous_credentials()), services::sts);
    auto refused = [&](const AwsError& e) {
      return std::pair(CredentialCause::RoleRefused, role_refused_text(name, role_arn, answer_of(e)));
    };
    Json result = co_await as_credentials_step(sts.call("AssumeRoleWithWebIdentity", params), refused, name);
    Credentials creds = from_sts(result, "web-identity", name, role_arn);
    creds.origin = {CredentialSource::Other, name};
    co_return creds;
  }

  // Runs the command and reads the keys as JSON from its standard output. Each way it can go wrong
  // ends in a ProcessFailed error with its own sentence, checked in order: the command line, the
  // run, the exit code, the output.
  Task<Credentials> credential_process(const std::string& name, const std::string& command) {
    std::vector<std::string> argv;
    try {
      argv = split_command_line(command);
    } catch (const std::exception& e) {
      fail(CredentialCause::ProcessFailed, process_start_text(name, std::string("the command cannot be read (") + e.what() + ")"));
    }
    // Kept before argv is moved away, because the messages below still name the program. An empty
    // command line leaves it empty.
    const std::string program = argv.empty() ? std::string() : argv.front();
    ProcessResult r;
    // The run's error is stored and examined after the try block, where its kind selects the
    // sentence.
    std::optional<ToolError> run_error;
    try {
      std::string path_var = ctx_.env->get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
      auto run = run_process(std::move(argv), std::move(path_var), ctx_.process_timeout);
      r = co_await std::move(run);
    } catch (const ToolError& e) {
      run_error = e;
    }
    const auto process_failed = [&](const std::string& text) { fail(CredentialCause::ProcessFailed, text); };
    if (run_error && run_error->kind == ToolError::Kind::TimedOut) {
      process_failed(process_timeout_text(name, ctx_.process_timeout));
    }
    if (run_error && run_error->kind == ToolError::Kind::CouldNotStart) {
      process_failed(process_start_text(name, repair_utf8(program) + " was not found or cannot be run"));
    }
    if (run_error) process_failed(process_start_text(name, run_error->what()));
    if (r.exit_code != 0) {
      const std::string first = first_line(r.err);
      // A negative exit code means a signal ended the program, so there is no exit number to show.
      // In both cases the first line of standard error goes along as the reason.
      process_failed(r.exit_code < 0 ? process_signal_text(name, first) : process_exit_text(name, r.exit_code, first));
    }
    Json j;
    try {
      j = json::parse(r.out);
    } catch (const std::exception&) {
      process_failed(process_output_text(name, "its output is not JSON"));
    }
    auto text = [&](const char* key) {
      return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    if (!j.is_object() || !j.contains("Version") || j["Version"] != 1) {
      process_failed(process_output_text(name, "its Version is not 1"));
    }
    Credentials creds{text("AccessKeyId"), text("SecretAccessKey"), text("SessionToken"), std::nullopt, "process"};
    creds.origin = {CredentialSource::Process, name, !creds.session_token.empty()};
    if (creds.access_key_id.empty() || creds.secret_access_key.empty()) {
      process_failed(process_output_text(name, "AccessKeyId or SecretAccessKey is missing"));
    }
    std::chrono::system_clock::time_point exp;
    // An empty Expiration means keys that do not expire. One that is present but unreadable is
    // refused, since taking it as absent would keep the keys cached past their real end.
    if (!text("Expiration").empty()) {
      if (!parse_time(text("Expiration"), exp)) process_failed(process_output_text(name, "its Expiration cannot be read"));
      creds.expiration = exp;
      // Keys already expired would only be refused by AWS, as an expired sign-in.
      if (exp <= clock().wall_now()) process_failed(process_expired_text(name, repair_utf8(program), format_iso8601(exp)));
    }
    co_return creds;
  }

  // The first line of a program's standard error that is not blank, at most 200 bytes.
  static std::string first_line(std::string_view err) {
    // For a blank line followed by "  error: no login" the first pass drops the blank line and the
    // second returns "error: no login". Text without a newline is examined once, then the loop
    // stops.
    while (!err.empty()) {
      const auto end = err.find('\n');
      std::string_view line = trim_ascii(err.substr(0, end));
      // The cut at 200 bytes can fall inside a multi-byte character, so the UTF-8 repair has to
      // come after it.
      if (!line.empty()) return repair_utf8(line.substr(0, 200));
      if (end == std::string_view::npos) break;
      err.remove_prefix(end + 1);
    }
    return {};
  }

  // Gets the role's keys from the SSO portal with the cached sign-in token, renewing that token
  // first when it is close to its end. Account and role come from the profile itself; start URL
  // and region come from the sso-session section when one is named, otherwise from the profile.
  Task<Credentials> sso(const ProfileSet& files, const ProfileSection& p, const std::string& name) {
    std::string start_url, sso_region, cache_key;
    bool session_form = false;
    if (auto session = p.get("sso_session")) {
      const ProfileSection* s = files.sso_session(*session);
      if (!s) fail(CredentialCause::Settings, unusable_settings_text(name, "its sso-session '" + *session + "' is not defined"));
      start_url = s->get("sso_start_url").value_or("");
      sso_region = s->get("sso_region").value_or("");
      // The key decides the cache file's name: the session's name in this form, the start URL in
      // the legacy one.
      cache_key = *session;
      session_form = true;
    } else {
      start_url = p.get("sso_start_url").value_or("");
      sso_region = p.get("sso_region").value_or("");
      cache_key = start_url;
    }
    auto account = p.get("sso_account_id"), role = p.get("sso_role_name");
    if (start_url.empty() || sso_region.empty() || !account || !role) {
      fail(CredentialCause::Settings,
           unusable_settings_text(name, "its SSO settings are incomplete (sso_start_url, sso_region, sso_account_id, "
                                        "sso_role_name)"));
    }
    auto home = ctx_.env->home();
    if (!home) fail(CredentialCause::Settings, unusable_settings_text(name, "no home folder holds the SSO token cache"));
    std::string path = sso_token_cache_path(*home, cache_key);
    auto token = read_sso_token(path);
    // An absent file and one that cannot be parsed look the same here, and both ask for a new
    // sign-in.
    if (!token) fail_sign_in(name, SsoTokenState::Missing);
    auto now = clock().wall_now();
    // With a 300 second window, a token ending at 12:00 is renewed from 11:55 on. Legacy tokens
    // are never renewed here and simply run until they expire.
    if (token->expires_at - ctx_.refresh_window <= now && session_form) {
      // Renewal needs the refresh token and the client's id and secret, and a client registration
      // still in force. A registration without a recorded end counts as in force.
      bool can_refresh = !token->refresh_token.empty() && !token->client_id.empty() && !token->client_secret.empty() &&
                         (!token->registration_expires_at || *token->registration_expires_at > now);
      if (can_refresh) {
        std::optional<SsoToken> refreshed;
        // Stands as the reason when the refresh returns nothing without throwing.
        std::string why = "SSO OIDC answered without a new token";
        try {
          refreshed = co_await refresh_sso_token(*token, sso_region, now);
        } catch (const AwsError& e) {
          why = e.detail();
        } catch (const std::exception& e) {
          why = e.what();
        }
        // A failed refresh leaves the old token, which may still be good for a while.
        if (!refreshed) app_log_warn("aws", sso_refresh_failed_text(name, why, token->expires_at > now));
        if (refreshed) {
          try {
            // Failing to store the new token is only logged: this call goes on with the token in
            // memory, while the file keeps the older one for the next read.
            write_sso_token(path, *refreshed);
          } catch (const std::exception& e) {
            app_log_warn("aws", sso_refresh_not_kept_text(name, path, e.what()));
          }
          token = refreshed;
        }
      }
    }
    // Tested after the renewal, so a fresh token passes and an old one passes while it still has
    // time left.
    if (token->expires_at <= now) fail_sign_in(name, SsoTokenState::Expired);

    SdkConfig portal = call_config(sso_region, anonymous_credentials());
    RestRequest req;
    req.path = "/federation/credentials";
    req.query = {{"account_id", *account}, {"role_name", *role}};
    req.headers = {{"x-amz-sso_bearer_token", token->access_token}};
    // The portal answers UnauthorizedException for a token it no longer honours: signing in
    // mends that; any other refusal is about the account or role.
    auto refused = [&](const AwsError& e) {
      if (e.http_status() == 401 || ascii_lower(e.code()).find("unauthorized") != std::string::npos) {
        return std::pair(CredentialCause::SignInNeeded, sign_in_text(name, SsoTokenState::Unknown));
      }
      return std::pair(CredentialCause::RoleRefused, sso_role_refused_text(name, *account, *role, answer_of(e)));
    };
    RestResponse resp = co_await as_credentials_step(ServiceClient(portal, services::sso).send(req), refused, name);
    Json j = resp.json();
    const Json& rc = j.contains("roleCredentials") ? j["roleCredentials"] : Json::object();
    auto text = [&](const char* key) { return rc.contains(key) && rc[key].is_string() ? rc[key].get<std::string>() : std::string(); };
    Credentials creds{text("accessKeyId"), text("secretAccessKey"), text("sessionToken"), std::nullopt, "sso"};
    creds.origin = {CredentialSource::Sso, name, true};
    if (creds.access_key_id.empty()) {
      fail(CredentialCause::RoleRefused, sso_role_refused_text(name, *account, *role, "it answered without credentials"));
    }
    if (rc.contains("expiration") && rc["expiration"].is_number()) {
      // The portal gives milliseconds since the epoch, so 1700000000000 stands for 1700000000
      // seconds.
      creds.expiration = std::chrono::system_clock::time_point(std::chrono::milliseconds(rc["expiration"].get<std::int64_t>()));
    }
    co_return creds;
  }

  // Exchanges the refresh token for a new access token. Returns nothing when the answer holds no
  // accessToken; refusals and transport failures are thrown, and sso() logs both outcomes.
  Task<std::optional<SsoToken>> refresh_sso_token(const SsoToken& token, const std::string& region,
                                                  std::chrono::system_clock::time_point now) {
    SdkConfig oidc = call_config(region, anonymous_credentials());
    RestRequest req;
    req.method = "POST";
    req.path = "/token";
    req.headers = {{"content-type", "application/json"}};
    req.body = Json{{"clientId", token.client_id},
                    {"clientSecret", token.client_secret},
                    {"grantType", "refresh_token"},
                    {"refreshToken", token.refresh_token}}
                   .dump();
    // Limited to one attempt; on failure the caller falls back to the token it already has.
    RestResponse resp = co_await ServiceClient(oidc, services::sso_oidc).send(req, CallOptions{.max_attempts = 1});
    Json j = resp.json();
    if (!j.contains("accessToken") || !j["accessToken"].is_string()) co_return std::nullopt;
    // Starts from a copy, so the client registration, the raw JSON and, when the answer brings no
    // new one, the refresh token carry over.
    SsoToken fresh = token;
    fresh.access_token = j["accessToken"].get<std::string>();
    std::int64_t expires_in = j.contains("expiresIn") && j["expiresIn"].is_number() ? j["expiresIn"].get<std::int64_t>() : 3600;
    // Counted from a time read before the request was sent, so the computed end falls slightly
    // early rather than late. An answer without expiresIn counts as one hour.
    fresh.expires_at = now + std::chrono::seconds(expires_in);
    if (j.contains("refreshToken") && j["refreshToken"].is_string()) fresh.refresh_token = j["refreshToken"].get<std::string>();
    co_return fresh;
  }

  std::string profile_;
  ChainContext ctx_;
  // Guards the three fields below, which describe one cached answer and must change together.
  std::mutex mu_;
  std::optional<Credentials> cached_;
  std::uint64_t generation_ = 0;
  std::chrono::system_clock::time_point refresh_at_{};
};

}  // namespace

std::shared_ptr<CredentialsProvider> profile_credentials(std::string profile, ChainContext context) {
  return std::make_shared<ProfileProvider>(std::move(profile), std::move(context));
}

std::shared_ptr<CredentialsProvider> shared_profile_credentials(const std::string& profile, const ChainContext& context) {
  static std::mutex mu;
  // Entries are never removed. A stored provider keeps its environment alive, so an address used
  // as a key is not reused by another environment.
  static std::map<std::pair<const Environment*, std::string>, std::shared_ptr<CredentialsProvider>> providers;
  const Environment* env = context.env ? context.env.get() : &process_environment();
  auto key = std::make_pair(env, profile);
  std::lock_guard lock(mu);
  auto& slot = providers[key];
  // The first caller's context shapes the provider; a later caller with the same environment and
  // profile gets that one, whatever its own timers or CA bundle.
  if (!slot) slot = profile_credentials(profile, context);
  return slot;
}

}  // namespace calderix::aws
