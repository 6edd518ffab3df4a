/*
 * Keeps permission reports in memory, mirrors them to a JSON file, and lays refusals met by real
 * requests over them. A lookup goes from profile and region text to a principal key, then from
 * that key to the report. The file is read on first use, and each save rewrites it whole. mu_
 * guards the reports and denied_mu_ the refused actions, which are not saved; where both are held,
 * mu_ is taken first.
 */
#include "aws/permissions_cache.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "aws/iam_actions.hpp"
#include "aws/permissions_texts.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/data_folders.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

namespace {

constexpr std::string_view kCacheFileName = "permissions-cache.json";

// Guards the unsigned subtraction: if the clock moved back, say now 5 and then 8, the age is 0
// instead of a huge number.
std::uint64_t age_ms(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

// The probed action of the service whose operation part equals the operation, ignoring ASCII
// case; the first in byte order.
std::optional<std::string> probed_action_of(std::string_view service, std::string_view operation) {
  // The extra 1 skips the colon: for service "s3", the name "s3:GetObject" is cut at 3 and leaves
  // "GetObject".
  const std::string wanted = ascii_lower(operation);
  for (const auto& action : probed_actions()) {
    std::string_view name = action.name;
    if (action_service(name) != service) continue;
    if (ascii_lower(name.substr(service.size() + 1)) == wanted) return action.name;
  }
  return std::nullopt;
}

bool is_probed_service(std::string_view service) {
  const auto& all = probed_actions();
  return std::any_of(all.begin(), all.end(), [&](const ProbedAction& a) { return action_service(a.name) == service; });
}

}  // namespace

// A missing file, unreadable JSON and another version all give an empty cache, and the next save
// replaces the file.
PermissionCacheFile load_permissions_cache(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  try {
    auto cache = codec::read_text<PermissionCacheFile>(text.str());
    if (cache.version != kPermissionCacheVersion) return {};
    return cache;
  } catch (const std::exception&) {
    return {};
  }
}

PermissionsCache::PermissionsCache(Options options) : options_(std::move(options)) {}

std::uint64_t PermissionsCache::now_ms() const {
  auto ms = options_.clock->now_ms();
  // A negative clock value becomes 0, since the cast would wrap it to a huge time.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The caller must hold mu_. loaded_ is set before the attempt, so a failure is not retried on
// every call.
void PermissionsCache::load_locked() {
  if (loaded_) return;
  loaded_ = true;
  if (!options_.file) {
    try {
      options_.file = app_data_dir() / kCacheFileName;
    } catch (const std::exception&) {
      return;  // no data folder: the cache lives in memory only
    }
  }
  cache_ = load_permissions_cache(*options_.file);
}

// The caller must hold mu_.
void PermissionsCache::save_locked() {
  if (!options_.file) return;
  try {
    replace_file_atomically(*options_.file, codec::to_compact(codec::write(cache_)));
  } catch (const std::exception&) {
    // The in-memory cache keeps the change; the next save writes everything.
  }
}

std::optional<PermissionReport> PermissionsCache::get_report(const std::string& profile, const std::string& region) {
  std::string principal;
  PermissionReport report;
  {
    std::lock_guard lock(mu_);
    load_locked();
    auto p = cache_.profiles.find(profile_key(profile, region));
    if (p == cache_.profiles.end()) return std::nullopt;
    // A mapping can outlive its entry; that counts as having no report.
    auto e = cache_.entries.find(p->second);
    if (e == cache_.entries.end()) return std::nullopt;
    principal = p->second;
    report = e->second;
  }
  // Runs on a copy after mu_ is released, so the two locks are not nested here.
  return apply_denied(std::move(report), principal);
}

PermissionReport PermissionsCache::store(const std::string& profile, const std::string& region,
                                         PermissionReport report) {
  // Such reports go back unchanged and leave any earlier one in place.
  if (report.needs_sign_in || report.account.empty()) return report;
  std::lock_guard lock(mu_);
  load_locked();
  // The key uses the region text as given, not report.region, to match the key check_permissions
  // looks up.
  const std::string key = principal_key(report.account, report.principal, region);
  cache_.profiles[profile_key(profile, region)] = key;
  cache_.entries[key] = report;
  save_locked();
  return report;
}

std::optional<PermissionReport> PermissionsCache::fresh(const std::string& key) {
  std::lock_guard lock(mu_);
  load_locked();
  auto e = cache_.entries.find(key);
  // An age of exactly kReportReuseMs is already too old. A checked_at of 0, set by a refusal,
  // misses for the same reason. The result lacks the refusals, so callers pass it through
  // apply_denied.
  if (e == cache_.entries.end() || age_ms(now_ms(), e->second.checked_at) >= kReportReuseMs) return std::nullopt;
  return e->second;
}

void PermissionsCache::map_profile(const std::string& profile, const std::string& region, const std::string& key) {
  std::lock_guard lock(mu_);
  load_locked();
  cache_.profiles[profile_key(profile, region)] = key;
  save_locked();
}

// Changes only its own copy. A report is stale through age or through any recorded refusal.
PermissionReport PermissionsCache::apply_denied(PermissionReport report, const std::string& key) {
  if (age_ms(now_ms(), report.checked_at) >= kReportReuseMs) report.stale = true;
  std::map<std::string, std::uint64_t> refused;
  {
    std::lock_guard lock(denied_mu_);
    auto it = denied_.find(key);
    if (it == denied_.end()) return report;
    refused = it->second;
  }
  report.stale = true;
  std::uint64_t latest = 0;
  for (const auto& [action, at] : refused) {
    // Counted before the lookup, so a refusal of an action the report lacks still moves denied_at.
    // Times 100 and 250 give 250.
    latest = std::max(latest, at);
    auto a = report.actions.find(action);
    if (a == report.actions.end()) continue;
    a->second.state = ActionState::Denied;
    a->second.reason = std::string(kRefusedReason);
  }
  report.denied_at = latest;
  return report;
}

void PermissionsCache::forget_denied(const std::string& key) {
  std::lock_guard lock(denied_mu_);
  denied_.erase(key);
}

void PermissionsCache::record_denied_action(const DeniedRequest& request) {
  // CloudWatch requests are signed as "monitoring", while its IAM actions start with
  // "cloudwatch:".
  std::string service = request.service == "monitoring" ? "cloudwatch" : request.service;
  if (service == "iam" || !is_probed_service(service)) return;
  const auto& profile = request.context.profile;
  const auto& region = request.context.region;
  if (profile.empty()) return;  // not made for a profile the pages know
  std::optional<std::string> action;
  // With no operation or no match, action stays empty: the reports are still aged, but no single
  // action is marked denied.
  if (request.operation) action = probed_action_of(service, *request.operation);
  const std::uint64_t now = now_ms();
  // The region texts of the profile's reports the refusal belongs to: the one the request gave,
  // and those whose check resolved to the region the request named (the pages check a profile
  // with no region and then act in the region it resolved to).
  std::vector<std::string> charged;
  {
    std::lock_guard lock(mu_);
    load_locked();
    // The separator keeps profile "dev" from matching "dev2|...". The map is sorted, so the
    // matching keys sit together and the loop can stop at the first other one.
    const std::string prefix = profile + "|";
    for (auto p = cache_.profiles.lower_bound(prefix); p != cache_.profiles.end() && p->first.starts_with(prefix); ++p) {
      const std::string text = p->first.substr(prefix.size());
      auto e = cache_.entries.find(p->second);
      const bool same_text = text == region;
      // A profile checked with region "" that resolved to "eu-west-1" is charged for a refusal in
      // "eu-west-1".
      const bool resolved_there = !region.empty() && e != cache_.entries.end() && e->second.region == region;
      if (!same_text && !resolved_there) continue;
      // This is saved to the file, so the report stays too old to reuse even after a restart.
      if (e != cache_.entries.end()) e->second.checked_at = 0;
      if (action) {
        std::lock_guard denied_lock(denied_mu_);
        denied_[p->second][*action] = now;
      }
      charged.push_back(text);
    }
    if (!charged.empty()) save_locked();
  }
  // With no matching report, listeners still get one event, under the request's own region.
  if (charged.empty()) charged.push_back(region);
  // Both locks are released by now, so a listener may call back into the cache without deadlock.
  if (!options_.emit_denied) return;
  for (const auto& text : charged) {
    Json payload = Json::object();
    payload["profile"] = profile;
    payload["region"] = text;
    payload["service"] = service;
    payload["action"] = action ? Json(*action) : Json(nullptr);
    try {
      options_.emit_denied(payload);
    } catch (const std::exception&) {
      // The pages learn of it at their next look.
    }
  }
}

void PermissionsCache::forget_profile(const std::string& profile) {
  std::lock_guard lock(mu_);
  load_locked();
  std::vector<std::string> keys;
  for (auto it = cache_.profiles.begin(); it != cache_.profiles.end();) {
    std::string_view key = it->first;
    // Compares the text before the first "|", so other profiles that merely start with the same
    // letters stay.
    if (key.substr(0, key.find('|')) == profile) {
      // Taken before the erase, which destroys the pair.
      keys.push_back(it->second);
      it = cache_.profiles.erase(it);
    } else {
      ++it;
    }
  }
  {
    std::lock_guard denied_lock(denied_mu_);
    for (const auto& key : keys) {
      cache_.entries.erase(key);
      denied_.erase(key);
    }
  }
  save_locked();
}

DeniedSink PermissionsCache::sink() {
  // The sink holds a bare this, so the cache must outlive every copy of it.
  return [this](const DeniedRequest& request) { record_denied_action(request); };
}

}  // namespace calderix::aws
