#include "aws/config/profile_file.hpp"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/text/ascii.hpp"
#include "aws/profile_names.hpp"

namespace calderix::aws {

std::optional<std::string> ProfileSection::get(std::string_view key) const {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

const ProfileSection* ProfileSet::profile(std::string_view name) const {
  auto it = profiles.find(name);
  return it == profiles.end() ? nullptr : &it->second;
}

const ProfileSection* ProfileSet::sso_session(std::string_view name) const {
  auto it = sso_sessions.find(name);
  return it == sso_sessions.end() ? nullptr : &it->second;
}

namespace {

enum class Kind { Profile, BareProfile, SsoSession, Services, Ignored };

struct RawSection {
  Kind kind;
  std::string name;
  ProfileSection section;
};

std::vector<RawSection> parse_ini(std::string_view text, bool config_file) {
  std::vector<RawSection> out;
  RawSection* current = nullptr;
  std::string last_key;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string t(trim_ascii(line));
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      std::string inner(trim_ascii(std::string_view(t).substr(1, t.size() - 2)));
      RawSection s{Kind::Ignored, {}, {}};
      auto take = [&](std::string_view prefix, Kind k) {
        if (inner.rfind(prefix, 0) == 0) {
          s.kind = k;
          s.name = trim_ascii(std::string_view(inner).substr(prefix.size()));
          return true;
        }
        return false;
      };
      if (!config_file) {
        s.kind = Kind::Profile;
        s.name = inner;
      } else if (take("profile ", Kind::Profile) || take("sso-session ", Kind::SsoSession) ||
                 take("services ", Kind::Services)) {
      } else {
        s.kind = inner == "default" ? Kind::Profile : Kind::BareProfile;
        s.name = inner;
      }
      if (s.name.empty()) s.kind = Kind::Ignored;
      out.push_back(std::move(s));
      current = &out.back();
      last_key.clear();
      continue;
    }
    if (!current) continue;
    bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    auto eq = t.find('=');
    if (indented && !last_key.empty() && current->section.values[last_key].empty()) {
      if (eq != std::string::npos) {
        current->section.nested[last_key][std::string(trim_ascii(std::string_view(t).substr(0, eq)))] =
            trim_ascii(std::string_view(t).substr(eq + 1));
      }
      continue;
    }
    if (indented && !last_key.empty()) {
      // A continuation of the previous value.
      current->section.values[last_key] += "\n" + t;
      continue;
    }
    if (eq == std::string::npos) continue;
    last_key = trim_ascii(std::string_view(t).substr(0, eq));
    current->section.values[last_key] = trim_ascii(std::string_view(t).substr(eq + 1));
  }
  return out;
}

void merge_into(ProfileSection& target, const ProfileSection& source) {
  for (const auto& [k, v] : source.values) target.values[k] = v;
  for (const auto& [k, v] : source.nested) {
    for (const auto& [nk, nv] : v) target.nested[k][nk] = nv;
  }
}

std::string read_file(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

struct FileStamp {
  std::string path;
  std::int64_t mtime_ns = -1;
  std::int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  FileStamp s{path};
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
  }
  return s;
}

}  // namespace

ProfileSet parse_profile_files(std::string_view config_text, std::string_view credentials_text) {
  ProfileSet set;
  auto config = parse_ini(config_text, true);
  std::map<std::string, ProfileSection, std::less<>> bare;
  for (auto& s : config) {
    switch (s.kind) {
      case Kind::Profile: merge_into(set.profiles[s.name], s.section); break;
      case Kind::BareProfile: merge_into(bare[s.name], s.section); break;
      case Kind::SsoSession: merge_into(set.sso_sessions[s.name], s.section); break;
      case Kind::Services: merge_into(set.services[s.name], s.section); break;
      case Kind::Ignored: break;
    }
  }
  for (auto& [name, section] : bare) {
    if (!set.profiles.count(name)) set.profiles[name] = std::move(section);
  }
  for (auto& s : parse_ini(credentials_text, false)) {
    if (s.kind == Kind::Profile) merge_into(set.profiles[s.name], s.section);
  }
  return set;
}

std::shared_ptr<const ProfileSet> load_profile_set(const Environment& env) {
  struct Cached {
    FileStamp config, credentials;
    std::shared_ptr<const ProfileSet> set;
  };
  static std::mutex mu;
  static std::map<std::pair<std::string, std::string>, Cached> cache;
  static std::uint64_t generation = 0;

  std::string config_path, credentials_path;
  try {
    config_path = aws_file_path("AWS_CONFIG_FILE", "config", env);
    credentials_path = aws_file_path("AWS_SHARED_CREDENTIALS_FILE", "credentials", env);
  } catch (const std::exception&) {
    return std::make_shared<const ProfileSet>();
  }
  FileStamp cs = stamp_of(config_path), ks = stamp_of(credentials_path);
  auto key = std::make_pair(config_path, credentials_path);
  {
    std::lock_guard lock(mu);
    auto it = cache.find(key);
    if (it != cache.end() && it->second.config == cs && it->second.credentials == ks) return it->second.set;
  }
  auto set = std::make_shared<ProfileSet>(parse_profile_files(read_file(config_path), read_file(credentials_path)));
  std::lock_guard lock(mu);
  set->generation = ++generation;
  cache[key] = Cached{cs, ks, set};
  return set;
}

}  // namespace calderix::aws
