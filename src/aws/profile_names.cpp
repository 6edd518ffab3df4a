/*
 * Locates the two AWS files through the environment and reports the profiles they declare, with
 * regions, the default choice and notes on problems. describe_aws_profiles does the work on the
 * set from load_profile_set, copying what it needs and leaving the set unchanged; the name list
 * and the JSON array are both cut from its answer. parse_section_header stands apart and judges a
 * single line.
 */
#include "aws/profile_names.hpp"

#include <algorithm>

#include "aws/config/config_texts.hpp"
#include "aws/config/profile_file.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

std::string aws_file_path(std::string_view env_var, std::string_view file_name, const Environment& env) {
  if (auto v = env.get(env_var)) return *v;
  auto home = env.home();
  if (!home) throw UserError("Could not locate your home directory");
  std::string path = *home;
  // Homes "/home/a" and "/home/a/" both lead to "/home/a/.aws/config".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + ".aws/" + std::string(file_name);
}

std::string parse_section_header(std::string_view line, bool is_config_file) {
  SectionHeader h = classify_section_header(trim_ascii(line), is_config_file);
  return h.kind == SectionKind::Profile || h.kind == SectionKind::BareProfile ? h.name : std::string();
}

std::vector<std::string> read_aws_profile_names(const Environment& env) {
  return describe_aws_profiles(env).profiles;
}

AwsProfileList describe_aws_profiles(const Environment& env) {
  // Both paths first: without a home folder there is nothing to search, and the caller hears why.
  AwsProfileList out;
  out.files = {aws_file_path("AWS_CONFIG_FILE", "config", env),
               aws_file_path("AWS_SHARED_CREDENTIALS_FILE", "credentials", env)};
  auto set = load_profile_set(env);
  const std::string environment_region =
      env.non_empty("AWS_REGION").value_or(env.non_empty("AWS_DEFAULT_REGION").value_or(""));
  for (const auto& [name, section] : set->profiles) {
    out.profiles.push_back(name);
    // A region from the environment overrides the profile's own for every profile, not just the
    // default one.
    std::string region = environment_region.empty() ? section.get("region").value_or("") : environment_region;
    // A profile without a region gets no entry, rather than an empty one.
    if (!region.empty()) out.regions.emplace(name, std::move(region));
  }
  // This assigns, so it has to come before the notes appended below.
  out.notes = set->notes;
  // Keys in the environment sign only where no profile has settings of its own: "default" when
  // the files declare none (as the credential chain reads it).
  if (env.non_empty("AWS_ACCESS_KEY_ID")) {
    if (set->profile("default")) {
      out.notes.push_back(config_texts::kEnvironmentKeysNotUsed);
    } else if (env.non_empty("AWS_SECRET_ACCESS_KEY")) {
      // Relies on the names being sorted already: "default" lands between "build" and "prod". It
      // cannot become a duplicate, as this branch runs when the files declare no such profile.
      out.profiles.insert(std::lower_bound(out.profiles.begin(), out.profiles.end(), std::string("default")),
                          "default");
      if (!environment_region.empty()) out.regions.emplace("default", environment_region);
      out.notes.push_back(config_texts::kEnvironmentKeysAsDefault);
    }
  }
  // The first variable that is set decides, even when it names an undeclared profile: AWS_PROFILE
  // is then not tried, and a note explains the absent default.
  for (const char* variable : {"AWS_DEFAULT_PROFILE", "AWS_PROFILE"}) {
    auto named = env.non_empty(variable);
    if (!named) continue;
    if (set->profile(*named)) out.default_profile = *named;
    else out.notes.push_back(config_texts::default_profile_missing(variable, *named));
    break;
  }
  return out;
}

Json list_aws_profiles(const Environment& env) {
  Json out = Json::array();
  for (auto& name : read_aws_profile_names(env)) out.push_back(std::move(name));
  return out;
}

}  // namespace calderix::aws
