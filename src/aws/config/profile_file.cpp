/*
 * Turns the text of the two AWS files into one ProfileSet. parse_ini splits a text into raw
 * sections in file order, asking classify_section_header what each header declares and sending
 * broken lines to a NoteList. parse_profile_files then merges sections of the same name, and the
 * order of its three passes decides which value wins. Nothing here touches the disk, and broken
 * input yields notes rather than exceptions of its own.
 */
#include "aws/config/profile_file.hpp"

#include "aws/config/config_texts.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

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

SectionHeader classify_section_header(std::string_view trimmed_line, bool config_file) {
  SectionHeader h;
  // The size test comes first because front() and back() may not be called on an empty view.
  if (trimmed_line.size() < 2 || trimmed_line.front() != '[' || trimmed_line.back() != ']') return h;
  std::string inner(trim_ascii(trimmed_line.substr(1, trimmed_line.size() - 2)));
  // Each prefix ends in a space and inner is already trimmed, so "[profile]" does not match
  // "profile " and in the configuration file becomes a bare profile named "profile".
  auto take = [&](std::string_view prefix, SectionKind k) {
    if (inner.rfind(prefix, 0) != 0) return false;
    h.kind = k;
    h.name = trim_ascii(std::string_view(inner).substr(prefix.size()));
    return true;
  };
  // Tested before the kind of file is considered; otherwise "[sso-session x]" in the credentials
  // file would become a profile of that name.
  if (take("sso-session ", SectionKind::SsoSession) || take("services ", SectionKind::Services)) {
    // Neither is ever a profile; the credentials file has no use for them.
    if (!config_file) h.kind = SectionKind::Ignored;
  } else if (!config_file) {
    // The credentials file knows no "profile " prefix: "[profile x]" there declares a profile
    // literally named "profile x".
    h.kind = SectionKind::Profile;
    h.name = inner;
  } else if (!take("profile ", SectionKind::Profile)) {
    // "[default]" ranks as a full profile, so it merges with "[profile default]" instead of giving
    // way to it.
    h.kind = inner == "default" ? SectionKind::Profile : SectionKind::BareProfile;
    h.name = inner;
  }
  // Catches "[]", whose keys are still parsed but dropped at the merge.
  if (h.name.empty()) h.kind = SectionKind::Ignored;
  return h;
}

namespace {

// Past this many broken lines in one file the rest are counted, not listed.
constexpr std::size_t kNotesPerFile = 10;

struct RawSection {
  SectionKind kind;
  std::string name;
  ProfileSection section;
};

// Caps the notes of one file. The destructor appends the count of the unlisted ones, so the object
// has to go out of scope before the next file is parsed for the notes to stay in file order. A
// copy would report that count twice, hence the deleted copy operations.
class NoteList {
 public:
  NoteList(std::vector<std::string>& out, std::string_view file) : out_(out), file_(file) {}
  ~NoteList() {
    if (dropped_ > 0) out_.push_back(config_texts::more_problems(file_, dropped_));
  }
  NoteList(const NoteList&) = delete;
  NoteList& operator=(const NoteList&) = delete;

  template <class Sentence>
  void add(Sentence sentence, std::size_t line) {
    // With 13 broken lines, ten get a sentence and dropped_ ends at 3, which the destructor
    // reports.
    if (listed_ == kNotesPerFile) {
      ++dropped_;
      return;
    }
    ++listed_;
    out_.push_back(sentence(file_, line));
  }

 private:
  std::vector<std::string>& out_;
  std::string_view file_;
  std::size_t listed_ = 0;
  std::size_t dropped_ = 0;
};

// Reads line by line, with current as the open section and last_key as the key that indented lines
// belong to. Keys before the first header are dropped. Repeated headers give separate entries,
// which the caller merges.
std::vector<RawSection> parse_ini(std::string_view text, bool config_file, std::string_view file,
                                  std::vector<std::string>& notes) {
  std::vector<RawSection> out;
  NoteList problems(notes, file);
  RawSection* current = nullptr;
  std::string last_key;
  std::size_t start = 0;
  std::size_t line_no = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the text's end; start then passes size() and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = trim_ascii(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const bool header = t.front() == '[';
    if (!is_valid_utf8(line) || (header && t.back() != ']')) {
      if (!is_valid_utf8(line)) problems.add(&config_texts::line_not_utf8, line_no);
      else if (t.find(']') != std::string_view::npos) problems.add(&config_texts::header_trailing_text, line_no);
      else problems.add(&config_texts::header_unclosed, line_no);
      // Whatever follows a header that could not be read belongs to no section we know.
      if (header) current = nullptr;
      // Without this, an indented line further down would be joined to the value above the skipped
      // line.
      last_key.clear();
      continue;
    }
    if (header) {
      SectionHeader h = classify_section_header(t, config_file);
      out.push_back(RawSection{h.kind, std::move(h.name), {}});
      // push_back may move the earlier elements, so the pointer is taken anew after each push and
      // the old one is not used again.
      current = &out.back();
      last_key.clear();
      continue;
    }
    if (!current) continue;
    bool indented = line[0] == ' ' || line[0] == '\t';
    auto eq = t.find('=');
    // An empty value marks a parent key. After "s3 =", the line "  addressing_style = path" goes
    // to nested["s3"], while values["s3"] stays empty, so the indented lines after it land here
    // too. This test must precede the continuation case, which would fill the value.
    if (indented && !last_key.empty() && current->section.values[last_key].empty()) {
      if (eq != std::string::npos) {
        current->section.nested[last_key][std::string(trim_ascii(t.substr(0, eq)))] = trim_ascii(t.substr(eq + 1));
      }
      continue;
    }
    if (indented && !last_key.empty()) {
      // A continuation of the previous value.
      auto& value = current->section.values[last_key];
      // "key = a" followed by an indented "b" gives "a", a newline and "b"; an "=" in the
      // continuation is kept as text.
      value += '\n';
      value += t;
      continue;
    }
    if (eq == std::string::npos) continue;
    last_key = trim_ascii(t.substr(0, eq));
    // The split is at the first "=", so "k = a=b" stores "a=b". A key repeated within the section
    // replaces its earlier value.
    current->section.values[last_key] = trim_ascii(t.substr(eq + 1));
  }
  return out;
}

// Merges key by key, and sub-key by sub-key for nested settings: source wins where both have an
// entry, and what only target has stays.
void merge_into(ProfileSection& target, const ProfileSection& source) {
  for (const auto& [k, v] : source.values) target.values[k] = v;
  for (const auto& [k, v] : source.nested) {
    for (const auto& [nk, nv] : v) target.nested[k][nk] = nv;
  }
}

}  // namespace

ProfileSet parse_profile_files(std::string_view config_text, std::string_view credentials_text,
                               const ProfileFileNames& names) {
  ProfileSet set;
  auto config = parse_ini(config_text, true, names.config, set.notes);
  // Bare sections wait here because a "[profile x]" may still follow the "[x]" in the file.
  std::map<std::string, ProfileSection, std::less<>> bare;
  for (auto& s : config) {
    switch (s.kind) {
      case SectionKind::Profile: merge_into(set.profiles[s.name], s.section); break;
      case SectionKind::BareProfile: merge_into(bare[s.name], s.section); break;
      case SectionKind::SsoSession: merge_into(set.sso_sessions[s.name], s.section); break;
      case SectionKind::Services: merge_into(set.services[s.name], s.section); break;
      case SectionKind::Ignored: break;
    }
  }
  // This has to run before the credentials are merged: a profile x created by the credentials file
  // would otherwise make the bare "[x]" of the configuration file look superseded and lose its
  // region and other settings.
  for (auto& [name, section] : bare) {
    if (!set.profiles.count(name)) set.profiles[name] = std::move(section);
  }
  // Merged last, so credentials values replace configuration values of the same key while the
  // other keys remain.
  for (auto& s : parse_ini(credentials_text, false, names.credentials, set.notes)) {
    if (s.kind == SectionKind::Profile) merge_into(set.profiles[s.name], s.section);
  }
  return set;
}

}  // namespace calderix::aws
