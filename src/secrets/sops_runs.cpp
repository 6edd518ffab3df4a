/*
 * Runs the sops program to decrypt and encrypt documents, and checks what it returns. Decryption
 * tries the mapped AWS profiles one after another until one works. Encryption writes a temporary
 * SOPS configuration, runs the tool, restores the profile names in the metadata, compares the key
 * set, and decrypts the result again to compare it with the edited document. The text is returned
 * only after those checks, so a caller should save nothing before sops_encrypt has finished.
 * Documents go to the tool through its standard input; the configuration file holds keys, profiles
 * and selectors.
 */
#include "secrets/sops_runs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/process/tool_runner.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "secrets/canonical_json.hpp"
#include "secrets/deploy/redaction.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/tool_environment.hpp"

namespace calderix::secrets {
namespace fs = std::filesystem;
namespace {

using json::JsonNode;
using Kind = JsonNode::Kind;

// The document is read from /dev/stdin, so the types are named explicitly instead of being told
// from a file extension.
const std::vector<std::string> kDecryptArgs = {"decrypt", "--input-type", "json", "--output-type", "json", "/dev/stdin"};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// A folder of the system's temporary folder, mode 0700, removed with its contents when dropped.
class PrivateTempDir {
 public:
  // mkdtemp replaces the six X in place, so it needs a writable string, and path_ is set from it
  // afterwards.
  explicit PrivateTempDir(const std::string& prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / (prefix + "XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) throw UserError("Could not create a private temporary directory.");
    path_ = templ;
    if (::chmod(path_.c_str(), 0700) != 0) {
      // The destructor does not run when a constructor throws, so the folder is removed here.
      fs::remove_all(path_, ec);
      throw UserError("Could not secure the temporary directory.");
    }
  }
  ~PrivateTempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_new_private_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL makes the call fail when the name already exists, even as a symbolic link, so no
  // existing file is written to. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw UserError("Could not write a temporary file.");
  // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped: after 4,096
  // of 10,000 bytes, the next call offers 5,904.
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close can report a write error that came late, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) throw UserError("Could not write a temporary file.");
}

// The value of every "aws_profile" member inside `node`'s text, as [start, end) of its string.
void find_profile_strings(json::JsonReader& reader, std::vector<std::pair<std::size_t, std::size_t>>& out) {
  // Walks one JSON value from the reader's position and leaves the reader just behind it, calling
  // itself for nested values. Spans are added in the order of the text, which
  // restore_metadata_profiles relies on to pair them with keys.
  reader.skip_ws();
  std::string_view text = reader.text();
  std::size_t pos = reader.position();
  if (pos >= text.size() || (text[pos] != '{' && text[pos] != '[')) {
    // A plain value holds no members, so it is just stepped over.
    reader.parse_json_value();
    return;
  }
  const char close = text[pos] == '{' ? '}' : ']';
  const bool object = close == '}';
  reader.set_position(pos + 1);
  reader.skip_ws();
  // An empty object or array is handled apart, because the loop below expects at least one
  // element.
  if (reader.position() < text.size() && text[reader.position()] == close) {
    reader.set_position(reader.position() + 1);
    return;
  }
  for (;;) {
    if (object) {
      reader.skip_ws();
      std::string key = reader.parse_json_string();
      reader.skip_ws();
      if (reader.position() >= text.size() || text[reader.position()] != ':')
        throw UserError("Unexpected SOPS metadata layout.");
      reader.set_position(reader.position() + 1);
      if (key == "aws_profile") {
        reader.skip_ws();
        std::size_t start = reader.position();
        // A value that is not a string, such as null, is refused: there would be no string to
        // replace.
        if (start >= text.size() || text[start] != '"') throw UserError("Unexpected SOPS metadata layout.");
        reader.parse_json_string();
        // The span includes both quotation marks, since write_json_string writes its own.
        out.emplace_back(start, reader.position());
      } else {
        find_profile_strings(reader, out);
      }
    } else {
      find_profile_strings(reader, out);
    }
    reader.skip_ws();
    if (reader.position() >= text.size()) throw UserError("Unexpected SOPS metadata layout.");
    char c = text[reader.position()];
    reader.set_position(reader.position() + 1);
    if (c == close) return;
    if (c != ',') throw UserError("Unexpected SOPS metadata layout.");
  }
}

// Lists each key's account with its profile for the error sentence. `profiles` must have an entry
// for each key, in the same order.
std::string keys_and_profiles(const std::vector<SopsKmsEntry>& keys, const std::vector<std::string>& profiles) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{} \xE2\x86\x92 {}", keys[i].account.value_or(""), profiles[i]);
  }
  return out;
}

}  // namespace

// Gives the profiles to try, best guess first: those mapped to the accounts of the keys, then the
// rest of the map, then the fallback. With keys in accounts A and B, the map A to dev, B to dev, C
// to ops, and the fallback main, the result is dev, ops, main.
std::vector<std::string> mapped_profiles(const std::vector<SopsKmsEntry>& keys,
                                         const std::map<std::string, std::string>& profile_map,
                                         const std::string& fallback) {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    // A name with invalid characters is dropped without an error, and a repeated name is kept at
    // its first place.
    if (is_valid_profile_chars(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  for (const auto& key : keys) {
    if (!key.account) continue;
    if (auto it = profile_map.find(*key.account); it != profile_map.end()) add(it->second);
  }
  for (const auto& [account, profile] : profile_map) add(profile);
  add(fallback);
  return out;
}

// The order of the tests decides when several words occur: "AccessDenied" in a text that also
// mentions a token is "denied", not "auth". sops_decrypt stops at "mac" and "format" and goes on
// to the next profile for the others.
std::string classify_sops_error(std::string_view error_output) {
  std::string text = lower_ascii(error_output);
  if (contains_any(text, {"mac mismatch"})) return "mac";
  if (contains_any(text, {"accessdenied", "not authorized", "access denied"})) return "denied";
  if (contains_any(text, {"sso", "expired", "credential", "token"})) return "auth";
  if (contains_any(text, {"unmarshal", "error loading file", "invalid character"})) return "format";
  return "other";
}

std::string sops_error_summary(std::string_view error_output, const std::vector<std::string>& values) {
  // `last` and `rest` are views into this string, so it has to live until the return.
  std::string text = repair_utf8(error_output);
  std::string_view last;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
    line = trim_whitespace(line);
    if (!line.empty()) last = line;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // Redaction comes before the cut; the other way round, a secret split at the 300th character
  // would no longer match its full value.
  return truncate_chars(deploy::redact_tool_output(last, values), 300);
}

// "team/app.enc.json" gives "app.enc.json"; a key that ends in a slash leaves an empty name and
// gets the default.
std::string sops_file_name(std::string_view object_key) {
  auto slash = object_key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? object_key : object_key.substr(slash + 1);
  return name.empty() ? "secrets.enc.json" : std::string(name);
}

// Used to verify a round trip. Members are compared position by position, so the same members in
// another order count as different.
bool json_values_equal(const JsonNode& a, const JsonNode& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Null: return true;
    case Kind::Boolean: return a.boolean == b.boolean;
    case Kind::String: return a.text == b.text;
    case Kind::Number:
      // Numbers are compared in canonical form, so that two spellings of one value can match. When
      // either does not fit that form, the texts must be identical.
      if (!canonical_number_fits(a.text) || !canonical_number_fits(b.text)) return a.text == b.text;
      return canonical_number_text(a.text) == canonical_number_text(b.text);
    case Kind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!json_values_equal(a.items[i], b.items[i])) return false;
      return true;
    case Kind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (std::size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first || !json_values_equal(a.members[i].second, b.members[i].second))
          return false;
      return true;
  }
  return false;
}

// Builds the configuration for a run as JSON, which a YAML reader accepts too. Its one rule
// matches any file name, and strings from the caller go through write_json_string, so quotes in
// them cannot break the layout.
std::string sops_config_text(const std::vector<SopsKmsEntry>& keys, const std::vector<std::string>& profiles,
                             const SopsSelectors& selectors) {
  std::string out = R"({"creation_rules":[{"path_regex":".*")";
  auto text_selector = [&](std::string_view name, const std::optional<std::string>& value) {
    // An unset selector is left out entirely, so the new file gets the same choice of selectors as
    // the one it replaces.
    if (!value) return;
    out += ',';
    write_json_string(name, out);
    out += ':';
    write_json_string(*value, out);
  };
  text_selector("unencrypted_suffix", selectors.unencrypted_suffix);
  text_selector("encrypted_suffix", selectors.encrypted_suffix);
  text_selector("unencrypted_regex", selectors.unencrypted_regex);
  text_selector("encrypted_regex", selectors.encrypted_regex);
  if (selectors.mac_only_encrypted)
    out += std::string(R"(,"mac_only_encrypted":)") + (*selectors.mac_only_encrypted ? "true" : "false");
  out += R"(,"key_groups":[{"kms":[)";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ',';
    out += R"({"arn":)";
    write_json_string(keys[i].arn, out);
    if (keys[i].role) {
      out += R"(,"role":)";
      write_json_string(*keys[i].role, out);
    }
    // The separate flag for the comma is needed because a map has no index to test, unlike the
    // list of keys.
    if (keys[i].context && !keys[i].context->empty()) {
      out += R"(,"context":{)";
      bool first = true;
      for (const auto& [k, v] : *keys[i].context) {
        if (!first) out += ',';
        first = false;
        write_json_string(k, out);
        out += ':';
        write_json_string(v, out);
      }
      out += '}';
    }
    out += R"(,"aws_profile":)";
    // Takes the profile for this run, not the key's own aws_profile; restore_metadata_profiles
    // puts that back afterwards. A missing one is written as an empty string.
    write_json_string(i < profiles.size() ? profiles[i] : std::string(), out);
    out += '}';
  }
  // Closes, from the inside out, the kms list, its group, the list of groups, the rule, the list
  // of rules and the document.
  out += "]}]}]}";
  return out;
}

// Replaces the aws_profile values in the metadata with those of the requested keys, so the local
// profile names used for the run do not stay in the file. Text outside the replaced strings is
// copied byte for byte, which keeps the tool's formatting.
std::string restore_metadata_profiles(std::string_view text, const std::vector<SopsKmsEntry>& requested) {
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // 3 when a byte order mark was skipped, else 0. Spans count from `body`, while the copying below
  // works on `text`.
  const std::size_t offset = text.size() - body.size();
  json::JsonReader reader(body);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  try {
    reader.skip_ws();
    if (reader.position() >= body.size() || body[reader.position()] != '{')
      throw UserError("Encrypted document is not a JSON object.");
    // The full parse proves that the text is well formed and has a "sops" member. The walk below
    // depends on both: it steps over ':' and ',' without looking, and it ends only at that member.
    JsonNode doc = json::parse_json_document(body);
    if (!doc.find("sops")) throw UserError("SOPS output has no metadata.");
    SopsSummary summary = parse_sops_metadata(body);
    // Walk the top-level members to the value of "sops".
    reader.set_position(reader.position() + 1);
    for (;;) {
      reader.skip_ws();
      std::string key = reader.parse_json_string();
      reader.skip_ws();
      reader.set_position(reader.position() + 1);  // ':'
      if (key == "sops") {
        find_profile_strings(reader, spans);
        break;
      }
      reader.parse_json_value();
      reader.skip_ws();
      reader.set_position(reader.position() + 1);  // ','
    }
    // Spans and keys are paired by position, so their numbers must agree; otherwise a profile
    // could land on the wrong key.
    if (spans.size() > summary.kms.size()) throw UserError("SOPS metadata has more profiles than keys.");
    if (spans.size() < summary.kms.size()) throw UserError("SOPS metadata profiles do not line up with its keys.");
    std::string out;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      // The first requested key with the same ARN decides. Without a match, or when that key had
      // no profile, the value becomes an empty string.
      std::string replacement;
      for (const auto& r : requested)
        if (r.arn == summary.kms[i].arn) {
          replacement = r.aws_profile.value_or("");
          break;
        }
      // Copies up to the opening quote and resumes behind the closing one. With an offset of 3 and
      // a span of [10, 15), the text is copied up to 13 and goes on from 18.
      out.append(text, pos, offset + spans[i].first - pos);
      write_json_string(replacement, out);
      pos = offset + spans[i].second;
    }
    out.append(text, pos);
    return out;
  } catch (const json::SyntaxError&) {
    throw UserError("Unexpected SOPS metadata layout.");
  }
}

// Gathers values to hide from tool output, at any depth. Strings of five characters or fewer are
// passed over: "admin" is not collected, "admin1" is. Names of members are not collected.
void collect_secret_strings(const JsonNode& value, std::vector<std::string>& out) {
  if (value.kind == Kind::String && count_chars(value.text) > 5) out.push_back(value.text);
  for (const auto& item : value.items) collect_secret_strings(item, out);
  for (const auto& [key, member] : value.members) collect_secret_strings(member, out);
}

// Starts one run for each candidate profile and returns at the first success, together with the
// profile that worked. Failures that another profile might cure are noted and reported together at
// the end.
Task<DecryptedDocument> sops_decrypt(std::string sops_path, std::string encrypted, std::vector<SopsKmsEntry> keys,
                                     std::map<std::string, std::string> profile_map, std::string fallback,
                                     SopsTimings timings) {
  std::vector<std::string> notes;
  for (const auto& profile : mapped_profiles(keys, profile_map, fallback)) {
    ToolInvocation run;
    run.program = sops_path;
    run.arguments = kDecryptArgs;
    run.environment = tool_environment(sops_path, profile, false);
    run.input = encrypted;
    run.timeout = timings.run;
    // 8 shifted left by 20 is 8,388,608 bytes, or 8 MiB.
    run.output_cap = 8u << 20;
    ToolOutput out = co_await run_tool(std::move(run));
    if (out.exit_code == 0) {
      if (!is_valid_utf8(out.out)) throw UserError("Decrypted document is not UTF-8.");
      DecryptedDocument doc;
      try {
        doc.document = json::parse_json_document(out.out);
      } catch (const std::exception&) {
        throw UserError("SOPS returned a document that is not valid JSON.");
      }
      // The text is moved out only after the parse above has read it.
      doc.plaintext = std::move(out.out);
      doc.profile = profile;
      co_return doc;
    }
    // "mac" and "format" concern the file itself, so trying another profile would not help and the
    // loop ends there.
    std::string kind = classify_sops_error(repair_utf8(out.err));
    if (kind == "mac")
      throw UserError(
          "SOPS MAC mismatch: the encrypted file was modified outside SOPS or is corrupt. Nothing was decrypted.");
    if (kind == "format") throw UserError("SOPS could not read this file as encrypted JSON.");
    // For an unclassified error the summary gets no values to hide, since nothing has been
    // decrypted that could supply them.
    if (kind == "denied") notes.push_back(fmt::format("{}: access denied", profile));
    else if (kind == "auth") notes.push_back(fmt::format("{}: not signed in (run aws sso login --profile {})", profile, profile));
    else notes.push_back(fmt::format("{}: {}", profile, sops_error_summary(out.err, {})));
  }
  // A failed run either throws or leaves a note, so an empty list means that there was no profile
  // to try.
  if (notes.empty()) throw UserError("No AWS profile is mapped to this file's KMS key accounts.");
  std::string joined;
  for (const auto& n : notes) joined += (joined.empty() ? "" : "; ") + n;
  throw UserError(fmt::format("Could not decrypt with any mapped profile \xE2\x80\x94 {}.", joined));
}

// Encrypts the edited plaintext for the requested keys and returns the new file's text once it has
// passed the checks. It writes nothing to S3 or to the managed file itself.
Task<std::string> sops_encrypt(EncryptRequest request, SopsTimings timings) {
  std::vector<std::string> profiles;
  for (const auto& key : request.keys) {
    // A key without an account gets the end iterator of the same map, so the next line treats it
    // like an unmapped account and uses the file's S3 profile.
    auto it = key.account ? request.file.kms_profile_map.find(*key.account) : request.file.kms_profile_map.end();
    profiles.push_back(it != request.file.kms_profile_map.end() ? it->second : request.file.s3_profile);
  }
  // Declared outside the block so that the output outlives the temporary folder.
  std::optional<ToolOutput> result;
  {
    PrivateTempDir dir("calderix-sops-");
    const fs::path config = dir.path() / ".sops.yaml";
    write_new_private_file(config, sops_config_text(request.keys, profiles, request.selectors));
    ToolInvocation run;
    run.program = request.sops_path;
    // The input is /dev/stdin, so --filename-override gives sops the name to match its creation
    // rules against.
    run.arguments = {"--config", config.string(), "encrypt", "--input-type", "json", "--output-type", "json",
                     "--filename-override", request.file_name, "/dev/stdin"};
    // The environment can name just one profile, that of the first key; the configuration names
    // one per key. Without keys none is passed.
    run.environment =
        tool_environment(request.sops_path, profiles.empty() ? std::nullopt : std::optional(profiles[0]), false);
    run.input = request.plaintext;
    run.timeout = timings.run;
    run.output_cap = 8u << 20;
    result = co_await run_tool(std::move(run));
  }  // the folder goes as soon as the run has ended, also when the wait is abandoned
  ToolOutput& out = *result;
  if (out.exit_code != 0) {
    std::string kind = classify_sops_error(repair_utf8(out.err));
    std::string reason;
    if (kind == "auth") reason = "a mapped profile is not signed in";
    else if (kind == "denied") reason = "a profile lacks kms:Encrypt/GenerateDataKey on one of the keys";
    else {
      // The tool's message may quote parts of the document, so its longer strings are collected
      // and hidden in the summary. If the plaintext does not parse, the list stays empty.
      std::vector<std::string> values;
      JsonNode plain;
      try {
        plain = json::parse_json_document(request.plaintext);
      } catch (const std::exception&) {
      }
      collect_secret_strings(plain, values);
      reason = sops_error_summary(out.err, values);
    }
    throw UserError(fmt::format("SOPS could not encrypt the file ({}). Every KMS key needs a working profile ({}).",
                                reason, keys_and_profiles(request.keys, profiles)));
  }
  if (!is_valid_utf8(out.out)) throw UserError("SOPS output is not UTF-8.");
  std::string encrypted = restore_metadata_profiles(out.out, request.keys);
  SopsSummary summary = parse_sops_metadata(encrypted);
  // Sets ignore order and repeats, so keys listed as B, A, A still equal A, B.
  std::set<std::string> wanted, got;
  for (const auto& k : request.keys) wanted.insert(k.arn);
  for (const auto& k : summary.kms) got.insert(k.arn);
  if (wanted != got) throw UserError("SOPS encrypted to a different key set than requested; nothing was saved.");
  // Proves that the new file opens with the mapped profiles before the caller may put it in place
  // of the old one. One working profile is enough here; the comparison above covers the rest of
  // the keys.
  DecryptedDocument back = co_await sops_decrypt(request.sops_path, encrypted, summary.kms,
                                                 request.file.kms_profile_map, request.file.s3_profile, timings);
  // Compares parsed documents rather than text, because the tool may lay out the JSON differently.
  if (!json_values_equal(back.document, request.document))
    throw UserError(
        "Verification failed: the re-encrypted file does not decrypt to the edited document (SOPS may not represent a "
        "number exactly; quote it as a string). Nothing was saved.");
  co_return encrypted;
}

}  // namespace calderix::secrets
