#include "aws/credentials/profile_credentials.hpp"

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
#include "core/json/json_reader.hpp"

namespace calderix::aws {

namespace {

[[noreturn]] void fail(const std::string& text) { throw AwsError(AwsErrorKind::Credentials, text); }

// Runs a call of credential loading; any failure becomes a credentials error that keeps the
// service's words as its cause.
template <class T>
Task<T> as_credentials_step(std::string what, Task<T> step) {
  std::optional<AwsError> wrapped;
  try {
    co_return co_await std::move(step);
  } catch (const AwsError& e) {
    if (e.kind() == AwsErrorKind::Credentials) throw;
    wrapped = AwsError(AwsErrorKind::Credentials, what);
    wrapped->with_cause(e.code().empty() ? e.message() : e.code() + ": " + e.message());
  }
  throw *wrapped;
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("could not read the web identity token file " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  return std::string(trim_ascii(buf.str()));
}

Credentials from_sts(const Json& result, const char* source) {
  const Json& c = result.contains("Credentials") ? result["Credentials"] : Json::object();
  auto text = [&](const char* key) { return c.contains(key) && c[key].is_string() ? c[key].get<std::string>() : std::string(); };
  Credentials creds{text("AccessKeyId"), text("SecretAccessKey"), text("SessionToken"), std::nullopt, source};
  std::chrono::system_clock::time_point exp;
  if (parse_time(text("Expiration"), exp)) creds.expiration = exp;
  if (creds.access_key_id.empty() || creds.secret_access_key.empty()) fail("STS answered without credentials");
  return creds;
}

class ProfileProvider final : public CredentialsProvider {
 public:
  ProfileProvider(std::string profile, ChainContext ctx) : profile_(std::move(profile)), ctx_(std::move(ctx)) {
    if (!ctx_.env) ctx_.env = shared_process_environment();
    if (!ctx_.http) ctx_.http = default_http_client();
  }

  Task<Credentials> credentials() override {
    auto files = load_profile_set(*ctx_.env);
    auto now = clock().wall_now();
    {
      std::lock_guard lock(mu_);
      if (cached_ && generation_ == files->generation &&
          (!cached_->expiration || *cached_->expiration - ctx_.refresh_window > now)) {
        co_return *cached_;
      }
    }
    std::vector<std::string> chain;
    Credentials creds = co_await resolve(*files, profile_, chain);
    std::lock_guard lock(mu_);
    cached_ = creds;
    generation_ = files->generation;
    co_return creds;
  }

  void invalidate() override {
    std::lock_guard lock(mu_);
    cached_.reset();
  }

 private:
  const Clock& clock() const { return ctx_.timers.clock ? *ctx_.timers.clock : system_clock(); }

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

  static std::optional<Credentials> static_keys(const ProfileSection& p) {
    auto id = p.get("aws_access_key_id"), secret = p.get("aws_secret_access_key");
    if (!id || !secret || id->empty() || secret->empty()) return std::nullopt;
    return Credentials{*id, *secret, p.get("aws_session_token").value_or(""), std::nullopt, "static"};
  }

  std::optional<Credentials> environment_keys() const {
    auto id = ctx_.env->non_empty("AWS_ACCESS_KEY_ID"), secret = ctx_.env->non_empty("AWS_SECRET_ACCESS_KEY");
    if (!id || !secret) return std::nullopt;
    return Credentials{*id, *secret, ctx_.env->non_empty("AWS_SESSION_TOKEN").value_or(""), std::nullopt, "environment"};
  }

  std::string region_for(const ProfileSection& p) const {
    if (auto r = p.get("region"); r && !r->empty()) return *r;
    return "us-east-1";
  }

  Task<Credentials> resolve(const ProfileSet& files, const std::string& name, std::vector<std::string>& chain) {
    const ProfileSection* p = files.profile(name);
    if (!p) {
      if (name == "default" && chain.empty()) {
        if (auto env = environment_keys()) co_return *env;
      }
      fail("the profile '" + name + "' could not be found in the AWS configuration files, so no credentials were loaded");
    }
    if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
      std::string path;
      for (const auto& n : chain) path += n + " -> ";
      fail("the profiles' source_profile settings form a cycle (" + path + name + "); no credentials were loaded");
    }
    chain.push_back(name);

    auto role_arn = p->get("role_arn");
    auto source_profile = p->get("source_profile");
    auto credential_source = p->get("credential_source");
    auto token_file = p->get("web_identity_token_file");

    if (role_arn && (source_profile || credential_source)) {
      Credentials source;
      if (source_profile) {
        const ProfileSection* sp = files.profile(*source_profile);
        std::optional<Credentials> keys = sp ? static_keys(*sp) : std::nullopt;
        // A profile that names itself as source uses its own keys; otherwise a source with
        // keys ends the chain there, and one without is resolved in turn.
        if (*source_profile == name) {
          if (!keys) fail("the profile '" + name + "' names itself as source_profile but has no access keys (credentials)");
          source = *keys;
        } else if (keys && !sp->has("role_arn")) {
          source = *keys;
        } else {
          source = co_await resolve(files, *source_profile, chain);
        }
      } else if (*credential_source == "Environment") {
        auto env = environment_keys();
        if (!env) fail("credential_source Environment is set but AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not (credentials)");
        source = *env;
      } else {
        fail("credential_source " + *credential_source + " is not available on this computer; no credentials were loaded");
      }
      co_return co_await assume_role(*p, *role_arn, source);
    }
    if (role_arn && token_file) co_return co_await web_identity(*p, *role_arn, *token_file);
    if (role_arn) fail("the profile '" + name + "' sets role_arn without source_profile or credential_source (credentials)");
    if (p->has("sso_session") || p->has("sso_start_url") || p->has("sso_account_id")) co_return co_await sso(files, *p, name);
    if (auto process = p->get("credential_process"); process && !process->empty()) {
      co_return co_await credential_process(*process);
    }
    if (auto keys = static_keys(*p)) co_return *keys;
    fail("the profile '" + name + "' has no credentials: set access keys, a role, SSO or credential_process");
  }

  Task<Credentials> assume_role(const ProfileSection& p, const std::string& role_arn, Credentials source) {
    Json params = {{"RoleArn", role_arn},
                   {"RoleSessionName", p.get("role_session_name").value_or("calderix-" + std::to_string(clock().now_ms()))}};
    if (auto ext = p.get("external_id")) params["ExternalId"] = *ext;
    if (auto dur = p.get("duration_seconds")) params["DurationSeconds"] = *dur;
    if (p.has("mfa_serial")) fail("the role needs an MFA code (mfa_serial), which this program cannot ask for; no credentials were loaded");
    ServiceClient sts(call_config(region_for(p), static_credentials(std::move(source))), services::sts);
    Json result = co_await as_credentials_step("could not assume the role " + role_arn + " for credentials",
                                               sts.call("AssumeRole", params));
    co_return from_sts(result, "assume-role");
  }

  Task<Credentials> web_identity(const ProfileSection& p, const std::string& role_arn, const std::string& token_file) {
    Json params = {{"RoleArn", role_arn},
                   {"RoleSessionName", p.get("role_session_name").value_or("calderix-" + std::to_string(clock().now_ms()))},
                   {"WebIdentityToken", read_text_file(token_file)}};
    ServiceClient sts(call_config(region_for(p), anonymous_credentials()), services::sts);
    Json result = co_await as_credentials_step("could not assume the role " + role_arn + " with a web identity for credentials",
                                               sts.call("AssumeRoleWithWebIdentity", params));
    co_return from_sts(result, "web-identity");
  }

  Task<Credentials> credential_process(const std::string& command) {
    std::vector<std::string> argv;
    try {
      argv = split_command_line(command);
    } catch (const std::exception& e) {
      fail(std::string("credential_process could not be read: ") + e.what());
    }
    ProcessResult r;
    std::optional<ToolError> run_error;
    try {
      std::string path_var = ctx_.env->get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
      auto run = run_process(std::move(argv), std::move(path_var), ctx_.process_timeout);
      r = co_await std::move(run);
    } catch (const ToolError& e) {
      run_error = e;
    }
    if (run_error && run_error->kind == ToolError::Kind::TimedOut) {
      fail("credential_process timed out before returning credentials");
    }
    if (run_error) fail(std::string("credential_process failed: ") + run_error->what());
    if (r.exit_code != 0) {
      std::string first = r.err.substr(0, r.err.find('\n'));
      if (first.size() > 200) first.resize(200);
      fail("credential_process exited with status " + std::to_string(r.exit_code) + " without credentials" +
           (first.empty() ? "" : ": " + first));
    }
    Json j;
    try {
      j = json::parse(r.out);
    } catch (const std::exception&) {
      fail("credential_process did not print the credentials as JSON");
    }
    auto text = [&](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(); };
    if (!j.contains("Version") || j["Version"] != 1) fail("credential_process printed credentials of an unknown Version (expected 1)");
    Credentials creds{text("AccessKeyId"), text("SecretAccessKey"), text("SessionToken"), std::nullopt, "process"};
    if (creds.access_key_id.empty() || creds.secret_access_key.empty()) fail("credential_process printed no access keys (credentials)");
    std::chrono::system_clock::time_point exp;
    if (!text("Expiration").empty()) {
      if (!parse_time(text("Expiration"), exp)) fail("credential_process printed an unreadable Expiration for the credentials");
      creds.expiration = exp;
    }
    co_return creds;
  }

  Task<Credentials> sso(const ProfileSet& files, const ProfileSection& p, const std::string& name) {
    std::string start_url, sso_region, cache_key;
    bool session_form = false;
    if (auto session = p.get("sso_session")) {
      const ProfileSection* s = files.sso_session(*session);
      if (!s) fail("the sso-session '" + *session + "' of profile '" + name + "' is not defined (SSO credentials)");
      start_url = s->get("sso_start_url").value_or("");
      sso_region = s->get("sso_region").value_or("");
      cache_key = *session;
      session_form = true;
    } else {
      start_url = p.get("sso_start_url").value_or("");
      sso_region = p.get("sso_region").value_or("");
      cache_key = start_url;
    }
    auto account = p.get("sso_account_id"), role = p.get("sso_role_name");
    if (start_url.empty() || sso_region.empty() || !account || !role) {
      fail("the SSO settings of profile '" + name + "' are incomplete (sso_start_url, sso_region, sso_account_id, sso_role_name)");
    }
    auto home = ctx_.env->home();
    if (!home) fail("could not locate the home directory for the SSO token cache");
    std::string path = sso_token_cache_path(*home, cache_key);
    auto token = read_sso_token(path);
    if (!token) fail("the SSO session has no cached token; sign in with aws sso login (SSO credentials)");
    auto now = clock().wall_now();
    if (token->expires_at - ctx_.refresh_window <= now && session_form) {
      bool can_refresh = !token->refresh_token.empty() && !token->client_id.empty() && !token->client_secret.empty() &&
                         (!token->registration_expires_at || *token->registration_expires_at > now);
      if (can_refresh) {
        std::optional<SsoToken> refreshed;
        try {
          refreshed = co_await refresh_sso_token(*token, sso_region, now);
        } catch (const std::exception&) {
          // A failed refresh leaves the old token, which may still be good for a while.
        }
        if (refreshed) {
          try {
            write_sso_token(path, *refreshed);
          } catch (const std::exception&) {
          }
          token = refreshed;
        }
      }
    }
    if (token->expires_at <= now) fail("the SSO session token has expired; sign in again with aws sso login (SSO credentials)");

    SdkConfig portal = call_config(sso_region, anonymous_credentials());
    RestRequest req;
    req.path = "/federation/credentials";
    req.query = {{"account_id", *account}, {"role_name", *role}};
    req.headers = {{"x-amz-sso_bearer_token", token->access_token}};
    RestResponse resp = co_await as_credentials_step("could not get SSO role credentials",
                                                     ServiceClient(portal, services::sso).send(req));
    Json j = resp.json();
    const Json& rc = j.contains("roleCredentials") ? j["roleCredentials"] : Json::object();
    auto text = [&](const char* key) { return rc.contains(key) && rc[key].is_string() ? rc[key].get<std::string>() : std::string(); };
    Credentials creds{text("accessKeyId"), text("secretAccessKey"), text("sessionToken"), std::nullopt, "sso"};
    if (creds.access_key_id.empty()) fail("the SSO portal answered without role credentials");
    if (rc.contains("expiration") && rc["expiration"].is_number()) {
      creds.expiration = std::chrono::system_clock::time_point(std::chrono::milliseconds(rc["expiration"].get<std::int64_t>()));
    }
    co_return creds;
  }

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
    RestResponse resp = co_await ServiceClient(oidc, services::sso_oidc).send(req, CallOptions{.max_attempts = 1});
    Json j = resp.json();
    if (!j.contains("accessToken") || !j["accessToken"].is_string()) co_return std::nullopt;
    SsoToken fresh = token;
    fresh.access_token = j["accessToken"].get<std::string>();
    std::int64_t expires_in = j.contains("expiresIn") && j["expiresIn"].is_number() ? j["expiresIn"].get<std::int64_t>() : 3600;
    fresh.expires_at = now + std::chrono::seconds(expires_in);
    if (j.contains("refreshToken") && j["refreshToken"].is_string()) fresh.refresh_token = j["refreshToken"].get<std::string>();
    co_return fresh;
  }

  std::string profile_;
  ChainContext ctx_;
  std::mutex mu_;
  std::optional<Credentials> cached_;
  std::uint64_t generation_ = 0;
};

}  // namespace

std::shared_ptr<CredentialsProvider> profile_credentials(std::string profile, ChainContext context) {
  return std::make_shared<ProfileProvider>(std::move(profile), std::move(context));
}

std::shared_ptr<CredentialsProvider> shared_profile_credentials(const std::string& profile, const ChainContext& context) {
  static std::mutex mu;
  static std::map<std::pair<const Environment*, std::string>, std::shared_ptr<CredentialsProvider>> providers;
  const Environment* env = context.env ? context.env.get() : &process_environment();
  auto key = std::make_pair(env, profile);
  std::lock_guard lock(mu);
  auto& slot = providers[key];
  if (!slot) slot = profile_credentials(profile, context);
  return slot;
}

}  // namespace calderix::aws
