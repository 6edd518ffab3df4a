#include "aws/profile_names.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/text/ascii.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

std::string aws_file_path(std::string_view env_var, std::string_view file_name, const Environment& env) {
  if (auto v = env.get(env_var)) return *v;
  auto home = env.home();
  if (!home) throw UserError("Could not locate your home directory");
  std::string path = *home;
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + ".aws/" + std::string(file_name);
}

std::string parse_section_header(std::string_view line, bool is_config_file) {
  std::string t(trim_ascii(line));
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return {};
  std::string inner(trim_ascii(std::string_view(t).substr(1, t.size() - 2)));
  if (is_config_file && inner.size() >= 8 && inner.compare(0, 8, "profile ") == 0) inner.erase(0, 8);
  if (inner.empty()) return {};
  if (inner.size() >= 12 && inner.compare(0, 12, "sso-session ") == 0) return {};
  return inner;
}

std::vector<std::string> read_profile_sections(const std::string& path, bool is_config_file) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  std::ifstream in(path, std::ios::binary);
  if (!in) return names;
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return names;
  std::string text = buf.str();
  if (!is_valid_utf8(text)) return names;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string name = parse_section_header(line, is_config_file);
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

std::vector<std::string> read_aws_profile_names(const Environment& env) {
  std::string config = aws_file_path("AWS_CONFIG_FILE", "config", env);
  std::vector<std::string> names = read_profile_sections(config, true);
  std::string credentials = aws_file_path("AWS_SHARED_CREDENTIALS_FILE", "credentials", env);
  auto more = read_profile_sections(credentials, false);
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Json list_aws_profiles(const Environment& env) {
  Json out = Json::array();
  for (auto& name : read_aws_profile_names(env)) out.push_back(std::move(name));
  return out;
}

}  // namespace calderix::aws
