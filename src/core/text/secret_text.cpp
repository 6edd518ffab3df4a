// The secret classifier: one pass per rule over the whole text, each linear in its length.
// A pass leaves the text alone (and allocates nothing more) when it finds nothing to replace.
#include "core/text/secret_text.hpp"

#include <string.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/text/ascii.hpp"
#include "core/text/secret_rules.hpp"

namespace calderix {

namespace {

using secret_rules::is_alnum;
using secret_rules::is_base64_char;
using secret_rules::is_base64url_char;
using secret_rules::is_blank;
using secret_rules::is_key_char;
using secret_rules::is_masked;
using secret_rules::is_upper_or_digit;
using secret_rules::Rewriter;
using secret_rules::redact_command_lines;
using secret_rules::redact_value_shapes;

// The first `needle` in `text` at or after `from`, or npos.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// --- private-key blocks ---

// "-----BEGIN <label>-----" at `at` whose label names a private key (PEM's "RSA PRIVATE KEY",
// "PRIVATE KEY", PGP's "PGP PRIVATE KEY BLOCK"): the end of the marker, or npos.
std::size_t private_marker_end(std::string_view text, std::size_t at, std::string_view kind) {
  std::size_t i = at + 5 + kind.size();  // past "-----" and "BEGIN "/"END "
  const std::size_t label_start = i;
  while (i < text.size() && i - label_start < 64 && (is_upper_or_digit(text[i]) || text[i] == ' ')) ++i;
  const std::string_view label = text.substr(label_start, i - label_start);
  if (label.find("PRIVATE KEY") == std::string_view::npos || text.substr(i, 5) != "-----")
    return std::string_view::npos;
  return i + 5;
}

// Blocks go whole, across lines; a block without its end goes to the end of the text.
void redact_private_blocks(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  std::size_t from = 0, end_from = 0;
  for (;;) {
    const std::size_t begin = find_text(text, "-----BEGIN ", from);
    if (begin == std::string_view::npos) break;
    if (private_marker_end(text, begin, "BEGIN ") == std::string_view::npos) {
      from = begin + 1;
      continue;
    }
    std::size_t stop = text.size();
    for (std::size_t end = find_text(text, "-----END ", std::max(begin, end_from)); end != std::string_view::npos;
         end = find_text(text, "-----END ", end + 1)) {
      if (auto e = private_marker_end(text, end, "END "); e != std::string_view::npos) {
        stop = e;
        break;
      }
    }
    end_from = stop;
    w.replace(begin, stop, m.private_key);
    from = stop;
  }
  w.finish(s);
}

// --- XML elements ---

std::string mask_elements(std::string_view text, bool cut, std::string_view mask,
                          bool (*sensitive)(std::string_view)) {
  std::string out;
  // The closing tags of the text by name, found in one pass the first time one is needed;
  // each name's cursor only moves forward.
  struct Closings {
    std::vector<std::size_t> at;
    std::size_t next = 0;
  };
  std::unordered_map<std::string_view, Closings> closings;
  bool indexed = false;
  const auto index = [&] {
    indexed = true;
    for (std::size_t p = text.find("</"); p != std::string_view::npos; p = text.find("</", p + 2)) {
      const std::size_t gt = text.find('>', p + 2);
      if (gt == std::string_view::npos) break;
      const std::string_view name = text.substr(p + 2, gt - p - 2);
      if (!name.empty() && name.find_first_of("< \t\r\n") == std::string_view::npos) closings[name].at.push_back(p);
    }
  };
  bool changed = false;
  std::size_t pos = 0, copied = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    const std::size_t gt = lt == std::string_view::npos ? lt : text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    pos = gt + 1;
    const std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    if (tag.empty() || tag.front() == '!' || tag.front() == '/' || tag.front() == '?' || tag.back() == '/') continue;
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n\f\v"));
    const auto colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (!sensitive(local)) continue;
    if (!indexed) index();
    std::size_t close = std::string_view::npos;
    if (auto it = closings.find(name); it != closings.end()) {
      Closings& c = it->second;
      while (c.next < c.at.size() && c.at[c.next] < pos) ++c.next;
      if (c.next < c.at.size()) close = c.at[c.next];
    }
    if ((close == std::string_view::npos && !cut) || close == pos) continue;  // not closed, or empty
    if (!changed) {
      out.reserve(text.size());
      changed = true;
    }
    out.append(text.substr(copied, pos - copied));
    if (close == std::string_view::npos) {
      // The closing tag lies past the captured part: nothing after the opening tag is shown.
      out.append(mask);
      return out;
    }
    out.append(mask);
    copied = pos = close;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

// --- URL passwords ---

// scheme://user:password@host: the password goes, the user and host stay.
void redact_url_passwords(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  std::size_t from = 0;
  for (;;) {
    const std::size_t scheme_end = find_text(text, "://", from);
    if (scheme_end == std::string_view::npos) break;
    const std::size_t start = scheme_end + 3;
    std::size_t i = start, at = std::string_view::npos;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
          static_cast<unsigned char>(c) <= ' ')
        break;
      if (c == '@') at = i;
      ++i;
    }
    from = i > start ? i : start;
    if (at == std::string_view::npos) continue;
    const std::size_t colon = text.substr(start, at - start).find(':');
    if (colon == std::string_view::npos || start + colon + 1 == at) continue;
    if (is_masked(text, start + colon + 1, m)) continue;
    w.replace(start + colon + 1, at, m.value);
  }
  w.finish(s);
}

// --- key and value ---

// The end of a value that starts at `i` (after its opening quote when there is one): a quoted
// value ends at its closing quote (backslash escapes and escaped-JSON levels understood), a
// bare one at white space or a delimiter.
struct ValueSpan {
  std::size_t begin, end, after;  // the secret is [begin, end); scanning goes on at `after`
};

ValueSpan value_span(std::string_view text, std::size_t i) {
  // An opening quote, possibly escaped (JSON inside a JSON string): k backslashes and a quote.
  std::size_t k = 0;
  while (i + k < text.size() && text[i + k] == '\\') ++k;
  if (i + k < text.size() && (text[i + k] == '"' || text[i + k] == '\'')) {
    const char quote = text[i + k];
    const std::size_t begin = i + k + 1;
    std::size_t j = begin, run = 0;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (k == 0 && c == '\\') {
        ++j;  // an escaped character inside a plain quoted value
        continue;
      }
      if (c == quote && run == k) return {begin, j - k, j + 1};
      run = c == '\\' ? run + 1 : 0;
    }
    return {begin, text.size(), text.size()};  // unterminated: the rest is the value
  }
  if (k > 0) return {i, i, i};
  std::size_t j = i;
  while (j < text.size()) {
    const char c = text[j];
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '&' || c == '"' || c == '\'' ||
        c == '}' || c == ']' || c == '\\' || c == '<')
      break;
    ++j;
  }
  return {i, j, j};
}

bool is_auth_scheme(std::string_view word) { return ascii_iequals(word, "bearer") || ascii_iequals(word, "basic"); }

bool starts_arn(std::string_view text, std::size_t at) {
  return at + 4 <= text.size() && ascii_iequals(text.substr(at, 4), "arn:");
}

// The end of the ARN that starts at `at`: ARNs hold ":" and "/" and names like "secret", and
// stay whole.
std::size_t arn_end(std::string_view text, std::size_t at) {
  std::size_t j = at;
  while (j < text.size()) {
    const char c = text[j];
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '&' || c == '"' || c == '\'' ||
        c == '}' || c == ']' || c == ')' || c == '\\' || c == '<' || c == '>')
      break;
    ++j;
  }
  return j;
}

// A word of at least 20 base64 characters, with a digit, "+" or "/" in it, that ends at white
// space or punctuation: a key, token or password written after its name without a separator.
std::size_t long_base64_end(std::string_view text, std::size_t at) {
  std::size_t j = at;
  bool mixed = false;
  while (j < text.size() && is_base64_char(text[j])) {
    mixed = mixed || (text[j] >= '0' && text[j] <= '9') || text[j] == '+' || text[j] == '/';
    ++j;
  }
  if (j - at < 20 || !mixed) return std::string_view::npos;
  if (j < text.size()) {
    const char c = text[j];
    if (!(static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';' || c == '"' || c == '\'' || c == ')' ||
          c == ']' || c == '}' || c == '.'))
      return std::string_view::npos;
  }
  return j;
}

// The run [start, end) is the whole of a quoted JSON or attribute value ("key": "run",
// key="run"): a value, never a key of its own. Looks back a bounded distance.
bool in_value_position(std::string_view text, std::size_t start, std::size_t end) {
  if (start == 0 || (text[start - 1] != '"' && text[start - 1] != '\'')) return false;
  if (end >= text.size() || (text[end] != text[start - 1] && text[end] != '\\')) return false;
  std::size_t p = start - 1;
  for (int n = 0; p > 0 && text[p - 1] == '\\' && n < 16; ++n) --p;
  for (int n = 0; p > 0 && is_blank(text[p - 1]) && n < 16; ++n) --p;
  return p > 0 && (text[p - 1] == ':' || text[p - 1] == '=');
}

// The end of the object or list that opens at `at` (one past its closing bracket), or the
// text's end when it is cut. Strings are passed over: `level` is the number of backslashes
// before a quote where the key was written (0 in plain JSON, 1 in JSON inside a JSON string).
std::size_t nested_end(std::string_view text, std::size_t at, std::size_t level) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      if (level == 0) {
        i += 1;  // an escaped character
      } else {
        if (i + run < text.size() && text[i + run] == '"' && run == level) in_string = !in_string;
        i += run;
      }
      continue;
    }
    if (c == '"') {
      if (level == 0) in_string = !in_string;
      continue;
    }
    if (in_string) continue;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// The end of a bare value after a percent-encoded "=" ("Password%3Dvalue%26next=1"): at the
// next encoded "&", blank or quote, or where a bare value ends.
std::size_t percent_value_end(std::string_view text, std::size_t at) {
  std::size_t j = at;
  while (j < text.size()) {
    const char c = text[j];
    if (static_cast<unsigned char>(c) <= ' ' || c == '&' || c == '"' || c == '\'' || c == '<' || c == '\\') break;
    if (c == '%' && j + 2 < text.size()) {
      const std::string_view code = text.substr(j + 1, 2);
      if (code == "26" || code == "20" || code == "22" || code == "27" || ascii_iequals(code, "3b")) break;
    }
    ++j;
  }
  return j;
}

// "%3D" or "%3A" at `at`: an encoded "=" or ":".
bool percent_separator(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && text[at + 1] == '3' &&
         (ascii_lower(text[at + 2]) == 'd' || ascii_lower(text[at + 2]) == 'a');
}

// A key starts at `at`: a key character or an escape of one, not inside a longer key.
bool key_starts(std::string_view text, std::size_t at) {
  if (at > 0 && is_key_char(text[at - 1])) return false;
  if (is_key_char(text[at])) return true;
  std::size_t width = 0;
  return (text[at] == '%' || text[at] == '\\') && secret_rules::escaped_key_char(text, at, width) != 0;
}

// The end of the key at `at`; `decoded` holds its text with escapes undone when it had any
// (and is emptied when it had none).
std::size_t key_end_at(std::string_view text, std::size_t at, std::string& decoded) {
  decoded.clear();
  bool escaped = false;
  std::size_t j = at;
  while (j < text.size()) {
    if (is_key_char(text[j])) {
      if (escaped) decoded.push_back(text[j]);
      ++j;
      continue;
    }
    std::size_t width = 0;
    const char c = (text[j] == '%' || text[j] == '\\') ? secret_rules::escaped_key_char(text, j, width) : 0;
    if (width == 0) break;
    if (!escaped) {
      decoded.assign(text.substr(at, j - at));
      escaped = true;
    }
    decoded.push_back(c);
    j += width;
  }
  if (!escaped) decoded.clear();
  return j;
}

// A "Cookie:" or "Set-Cookie:" header: every cookie on it is a secret, so the value runs to
// the end of the line.
bool is_cookie_header(std::string_view key) {
  return ascii_iequals(key, "cookie") || ascii_iequals(key, "set-cookie");
}

// Secret-named keys followed by a value, in any of the shapes texts carry them:
// key=value, key: value, "key":"value" (at any depth, escaped or not), key<TAB>value,
// key,value (CSV), "key" long-base64, the pair forms, "Bearer"/"Basic" followed by a
// credential, and a nested object or list under a secret-named key, whole.
void redact_key_values(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  // The spans to replace, in the order found: in text order but for the value of a pair whose
  // name comes after it, found when its name is.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  bool out_of_order = false;
  std::size_t i = 0;
  bool pair_armed = false;  // a Name or Type member of the current object makes its Value secret
  std::optional<ValueSpan> unclaimed;  // a "value" member of the current object, its name not seen yet
  std::string decoded;
  const auto replace = [&](ValueSpan v) {
    if (v.end <= v.begin || is_masked(text, v.begin, m) || starts_arn(text, v.begin)) return;
    spans.emplace_back(v.begin, v.end);
  };
  // A tab, or the escape \t of one inside a JSON string: the length of the blank at k.
  const auto tab_at = [&](std::size_t k) -> std::size_t {
    if (k < text.size() && text[k] == '\t') return 1;
    return k + 1 < text.size() && text[k] == '\\' && text[k + 1] == 't' ? 2 : 0;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (!key_starts(text, i)) {
      if (c == '}' || c == '>') {
        pair_armed = false;
        unclaimed.reset();
      }
      ++i;
      continue;
    }
    const std::size_t key_start = i;
    const std::size_t key_end = key_end_at(text, i, decoded);
    const std::string_view raw_key = text.substr(i, key_end - i);
    const std::string_view key = decoded.empty() ? raw_key : std::string_view(decoded);
    i = key_end;
    if (key_end < text.size() && text[key_end] == ':' && ascii_iequals(key, "arn")) {
      i = arn_end(text, key_start);
      continue;
    }
    if (is_auth_scheme(key)) {
      std::size_t j = key_end;
      while (j < text.size() && is_blank(text[j])) ++j;
      if (j == key_end || j >= text.size() || is_masked(text, j, m)) continue;
      const ValueSpan v = value_span(text, j);
      if (is_auth_scheme(text.substr(v.begin, v.end - v.begin))) continue;
      replace(v);
      i = std::max(i, v.after);
      continue;
    }
    if (in_value_position(text, key_start, key_end)) continue;
    const PairMember role = pair_member(key);
    const bool secret = (role == PairMember::Value && pair_armed) || (role == PairMember::None && names_secret(key));
    if (!secret && role == PairMember::None) continue;
    std::size_t j = key_end;
    const bool quoted_key = j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == '\\');
    std::size_t level = 0;  // backslashes before the key's closing quote
    while (j + level < text.size() && text[j + level] == '\\') ++level;
    if (j + level >= text.size() || text[j + level] != '"') level = 0;
    while (j < text.size() && (text[j] == '"' || text[j] == '\'' ||
                               (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\'))))
      ++j;  // closing quotes, escaped or not
    const std::size_t blank_start = j;
    bool tab = false;
    for (;;) {
      if (j < text.size() && text[j] == ' ') {
        ++j;
      } else if (const std::size_t t = tab_at(j)) {
        j += t;
        tab = true;
      } else {
        break;
      }
    }
    bool percent = false;
    if (j < text.size() && (text[j] == '=' || text[j] == ':' || percent_separator(text, j))) {
      percent = text[j] == '%';
      j += percent ? 3 : 1;
      while (j < text.size() && (text[j] == ' ' || tab_at(j))) j += std::max<std::size_t>(1, tab_at(j));
    } else if (role != PairMember::None && !secret) {
      continue;
    } else if (j < text.size() && text[j] == ',' && j == blank_start) {
      ++j;
    } else if (!tab) {
      // "SecretAccessKey wJalrXUtnFEMI/K7MDENG/…": a long base64 word after the bare name.
      if (quoted_key || j == blank_start || j >= text.size()) continue;
      if (const std::size_t e = long_base64_end(text, j); e != std::string_view::npos) {
        replace({j, e, e});
        i = e;
      }
      continue;
    }
    if (j >= text.size()) continue;
    if (text[j] == '{' || text[j] == '[') {
      // {"password":{"S":"…"}}, terraform's {"db_password":{"sensitive":true,…,"value":"…"}}:
      // under a secret-named key the whole object or list goes.
      if (!secret || is_masked(text, j, m)) continue;
      const std::size_t e = nested_end(text, j, level);
      replace({j, e, e});
      i = e;
      continue;
    }
    ValueSpan v = value_span(text, j);
    if (percent && v.begin == j) v.end = v.after = percent_value_end(text, j);
    if (role == PairMember::Name || role == PairMember::Type) {
      const bool arms = arms_pair(role, text.substr(v.begin, v.end - v.begin));
      if (arms && unclaimed) {  // {"value": "…", "name": "DB_PASSWORD"}
        const std::size_t before = spans.size();
        replace(*unclaimed);
        out_of_order = out_of_order || (spans.size() > before && before > 0 && spans[before - 1].first > unclaimed->begin);
        unclaimed.reset();
        pair_armed = false;
      } else if (arms) {
        pair_armed = true;
      }
      i = std::max(i, v.after);
      continue;
    }
    if (role == PairMember::Value && !secret) {
      unclaimed = v;
      i = std::max(i, v.after);
      continue;
    }
    if (is_auth_scheme(text.substr(v.begin, v.end - v.begin)) && v.end < text.size() && is_blank(text[v.end]))
      continue;  // "Authorization: Bearer <token>": the scheme's own turn redacts the token
    if (is_cookie_header(key) && text[j - 1] != '=' && v.begin == j) {
      std::size_t e = v.end;
      while (e < text.size() && text[e] != '\n' && text[e] != '\r' && text[e] != '"' && text[e] != '\\') ++e;
      v.end = v.after = e;
    }
    replace(v);
    i = std::max(i, v.after);
  }
  if (spans.empty()) return;
  if (out_of_order) std::sort(spans.begin(), spans.end());
  Rewriter w(text);
  for (const auto& [begin, end] : spans) w.replace(begin, end, m.value);
  w.finish(s);
}

// --- shapes ---

// AWS access-key identifiers anywhere: AKIA or ASIA and 16 upper-case letters or digits,
// not part of a longer such run.
void redact_access_key_ids(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  // Found by their "IA": rarer in text than "A", and the same for both prefixes.
  for (std::size_t p = find_text(text, "IA", 2); p != std::string_view::npos; p = find_text(text, "IA", p + 1)) {
    const std::size_t i = p - 2;
    if (i + 20 > text.size()) break;
    if (text[i] != 'A' || (text[i + 1] != 'K' && text[i + 1] != 'S')) continue;
    if (i > 0 && is_upper_or_digit(text[i - 1])) continue;
    std::size_t j = i + 4;
    while (j < text.size() && j < i + 21 && is_upper_or_digit(text[j])) ++j;
    if (j - i != 20) continue;
    w.replace(i, j, m.access_key);
    p = j - 1;
  }
  w.finish(s);
}

// JSON web tokens: "eyJ…" "." "eyJ…" "." and a signature, base64url; the header and the
// payload are JSON objects, so both begin with "eyJ".
void redact_web_tokens(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  for (std::size_t i = find_text(text, "eyJ", 0); i != std::string_view::npos; i = find_text(text, "eyJ", i + 1)) {
    if (i > 0 && is_base64url_char(text[i - 1])) continue;
    std::size_t j = i;
    while (j < text.size() && is_base64url_char(text[j])) ++j;
    if (j - i < 8 || j >= text.size() || text[j] != '.' || text.substr(j + 1, 3) != "eyJ") continue;
    std::size_t k = j + 1;
    while (k < text.size() && is_base64url_char(text[k])) ++k;
    if (k >= text.size() || text[k] != '.') {
      i = k - 1;
      continue;
    }
    ++k;
    while (k < text.size() && is_base64url_char(text[k])) ++k;
    w.replace(i, k, m.value);
    i = k - 1;
  }
  w.finish(s);
}

// --- words ---

constexpr std::string_view kUrlMarkers[] = {
    "x-amz-signature", "x-amz-credential", "x-amz-security-token", "signature=", "token=",
};

std::string_view trim_non_alnum(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && !is_alnum(s[a])) ++a;
  while (b > a && !is_alnum(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The key a separator ends: the last run of key characters before it, quotes left out
// ("{\"password\"" gives password, "[redacted-access-key]id" gives id).
std::string_view key_before(std::string_view part) {
  std::size_t b = part.size();
  while (b > 0 && !is_alnum(part[b - 1])) --b;
  std::size_t a = b;
  while (a > 0 && is_key_char(part[a - 1])) --a;
  return part.substr(a, b - a);
}

// A value that an earlier pass has replaced already, perhaps inside its quotes.
// "Bearer"/"Basic" and the blanks after it may stand before the value.
bool starts_redacted(std::string_view value, const SecretMarks& m) {
  const auto skip = [&] {
    while (!value.empty() && (value.front() == '"' || value.front() == '\'' || value.front() == '\\' ||
                              value.front() == '\t'))
      value.remove_prefix(1);
  };
  skip();
  for (std::string_view scheme : {"bearer", "basic"}) {
    if (value.size() > scheme.size() && ascii_iequals(value.substr(0, scheme.size()), scheme) &&
        value[scheme.size()] == '\t') {
      value.remove_prefix(scheme.size());
      skip();
    }
  }
  return is_masked(value, 0, m) || starts_arn(value, 0);
}

// What a word asks of the words after it.
enum class Follow {
  None,
  Value,      // the next word is a secret value (after "password:", "Bearer", ...)
  Separator,  // the next word may be a lone "=" or ":" that introduces a secret value
};

// Appends the word, cleaned, and says what it asks of the next one.
Follow redact_word(std::string_view word, std::string& out, const SecretMarks& m) {
  // A URL whose query carries a signature or token: keep the part before "?", unless every
  // such value in it is masked already (by its name), when the rest of the query stays too.
  if (auto q = word.find('?'); q != std::string_view::npos) {
    const std::string lower = ascii_lower(word);
    bool open = false;
    for (auto mk : kUrlMarkers) {
      for (std::size_t p = lower.find(mk); p != std::string::npos && !open; p = lower.find(mk, p + 1)) {
        std::size_t v = p + mk.size();
        if (v < word.size() && word[v] == '=') ++v;
        open = !starts_redacted(word.substr(v), m);
      }
    }
    if (open) {
      out.append(word.substr(0, q)).append("?").append(m.value);
      return Follow::None;
    }
  }
  // key=value and key:value with a secret-named key.
  for (char sep : {'=', ':'}) {
    auto p = word.find(sep);
    if (p == std::string_view::npos) continue;
    if (!names_secret(key_before(word.substr(0, p)))) continue;
    const std::string_view value = word.substr(p + 1);
    if (starts_redacted(value, m)) break;  // the value is gone already
    if (value.starts_with('{') || value.starts_with('[')) break;  // nested keys were found on their own
    if (p + 1 < word.size()) {
      out.append(word.substr(0, p + 1)).append(m.value);
      return Follow::None;
    }
    out.append(word);
    return Follow::Value;  // "password:" with the value in the next word
  }
  out.append(word);
  if (is_auth_scheme(trim_non_alnum(word))) return Follow::Value;
  if (word.find_first_of("=:") == std::string_view::npos && names_secret(trim_non_alnum(word))) return Follow::Separator;
  return Follow::None;
}

// The word rules: words split at spaces and line feeds.
void redact_words(std::string& s, const SecretMarks& m) {
  const std::string_view text = s;
  Rewriter w(text);
  std::string scratch;
  Follow pending = Follow::None;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = start;
    while (space < text.size() && text[space] != ' ' && text[space] != '\n') ++space;
    if (space == text.size()) space = std::string_view::npos;
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    const std::string_view word = text.substr(start, end - start);
    if (word.empty()) {
      // Runs of spaces keep whatever the previous word asked for.
    } else if (pending == Follow::Value) {
      if (is_auth_scheme(trim_non_alnum(word))) {
        // "Authorization: Bearer <token>": the token is the value
      } else {
        if (!starts_redacted(word, m)) w.replace(start, end, m.value);
        pending = Follow::None;
      }
    } else if (pending == Follow::Separator && (word == "=" || word == ":")) {
      pending = Follow::Value;
    } else if (pending == Follow::Separator && (word[0] == '=' || word[0] == ':') && word.size() > 1 &&
               !starts_redacted(word.substr(1), m)) {
      w.replace(start + 1, end, m.value);
      pending = Follow::None;
    } else {
      scratch.clear();
      pending = redact_word(word, scratch, m);
      if (scratch != word) w.replace(start, end, scratch);
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  w.finish(s);
}

}  // namespace

bool may_hold_secret(std::string_view text) { return secret_rules::may_hold_secret_text(text); }

std::string mask_secret_elements(std::string_view text, bool cut, std::string_view mask,
                                 bool (*sensitive)(std::string_view)) {
  return mask_elements(text, cut, mask, sensitive);
}

namespace {

// Every rule, once, in order.
void clean_once(std::string& s, const SecretMarks& marks) {
  redact_private_blocks(s, marks);
  if (s.find('<') != std::string::npos) s = mask_elements(s, false, marks.value, &names_secret);
  redact_url_passwords(s, marks);
  redact_key_values(s, marks);
  redact_access_key_ids(s, marks);
  redact_web_tokens(s, marks);
  redact_value_shapes(s, marks);
  redact_command_lines(s, marks);
  redact_words(s, marks);
}

}  // namespace

std::string redact_secrets(std::string_view text, const SecretMarks& marks) {
  std::string s(text);
  if (!may_hold_secret(text)) return s;
  if (starts_arn(text, 0) && arn_end(text, 0) == text.size()) return s;  // an ARN and nothing else
  clean_once(s, marks);
  // What one rule replaced can change what another sees (a name whose value was cut short, a
  // pair whose member became a mark): the rules go again until they change nothing, which
  // takes one more round for nearly every text. Every change replaces text that is no mark by
  // a mark, so the rounds end; a bound keeps a hostile text linear.
  if (s.size() != text.size() || s != text) {
    for (int round = 0; round < 6; ++round) {
      std::string again = s;
      clean_once(again, marks);
      if (again == s) break;
      s = std::move(again);
    }
  }
  return s;
}

}  // namespace calderix
