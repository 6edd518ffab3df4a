#include "aws/network_log/log_masking.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/secret_text.hpp"

namespace calderix::aws {

namespace {

std::string folded_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out.push_back(ascii_lower(c));
  }
  return out;
}

// The credential of "…Credential=AKID/date/region/service/aws4_request, …": up to the first
// "," or space after "Credential=".
std::string_view credential_of(std::string_view authorization) {
  auto at = authorization.find("Credential=");
  if (at == std::string_view::npos) return {};
  std::string_view rest = authorization.substr(at + 11);
  return rest.substr(0, rest.find_first_of(", "));
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// End of the string whose opening quote is at `open` (one past the closing quote), or the
// text's size when it is cut.
std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// A key's text with its escapes undone as far as telling a sensitive name needs: "\u0070"
// and the like become their ASCII character.
std::string key_text(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    char e = raw[++i];
    if (e != 'u') {
      out.push_back(e);
      continue;
    }
    int v = 0;
    for (std::size_t k = 1; k <= 4 && v >= 0; ++k) {
      int d = i + k < raw.size() ? hex_value(raw[i + k]) : -1;
      v = d < 0 ? -1 : v * 16 + d;
    }
    if (v < 0) continue;
    out.push_back(v < 0x80 ? static_cast<char>(v) : '?');
    i += 4;
  }
  return out;
}

// End of the JSON value starting at `i` (a scalar, a string, or a whole object or array),
// or the text's size when the value is cut.
std::size_t value_end(std::string_view text, std::size_t i) {
  if (i >= text.size()) return i;
  char c = text[i];
  if (c == '"') return string_end(text, i);
  if (c == '{' || c == '[') {
    int depth = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
      char d = text[k];
      if (d == '"') {
        k = string_end(text, k) - 1;
      } else if (d == '{' || d == '[') {
        ++depth;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return k + 1;
      }
    }
    return text.size();
  }
  std::size_t k = i;
  while (k < text.size() && text[k] != ',' && text[k] != '}' && text[k] != ']' && !is_json_space(text[k])) ++k;
  return k;
}

}  // namespace

bool is_sensitive_field_name(std::string_view name) {
  if (names_secret(name)) return true;
  // Whole groups of values that are secrets as often as not: Lambda's environment variables,
  // a task definition's secrets.
  if (name.size() < 7 || name.size() > 13) return false;
  std::string n = folded_name(name);
  return n == "secrets" || n == "environment" || n == "variables";
}

std::string mask_text(std::string_view text, bool cut) {
  return redact_secrets(mask_secret_elements(text, cut, kMask, &is_sensitive_field_name), kNetworkLogMarks);
}

std::string redact_query(std::string_view query) {
  std::string out;
  out.reserve(query.size());
  std::size_t start = 0;
  for (;;) {
    std::size_t amp = query.find('&', start);
    std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      out.append(piece);
    } else {
      std::string_view key = piece.substr(0, eq);
      if (is_sensitive_field_name(key)) {
        out.append(key).append("=").append(kMask);
      } else {
        out.append(key).append("=").append(redact_secrets(piece.substr(eq + 1), kNetworkLogMarks));
      }
    }
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    start = amp + 1;
  }
  return out;
}

std::pair<std::string, std::string> redact_header(std::string_view name, std::string_view value) {
  std::string lower = ascii_lower(name);
  if (lower == "authorization") {
    if (value.find("Credential=") == std::string_view::npos) return {lower, std::string(kMask)};
    std::string_view algorithm = value.substr(0, value.find(' '));
    std::string_view credential = credential_of(value);
    auto slash = credential.find('/');
    std::string_view scope = slash == std::string_view::npos ? std::string_view{} : credential.substr(slash + 1);
    std::string out;
    out.append(algorithm).append(" Credential=").append(kMask).append("/").append(scope);
    out.append(", SignedHeaders=\u2026, Signature=").append(kMask);
    return {lower, out};
  }
  if (lower == "cookie" || lower == "set-cookie" || lower == "proxy-authorization" || lower == "x-amz-security-token" ||
      lower.find("customer-key") != std::string::npos || is_sensitive_field_name(lower)) {
    return {lower, std::string(kMask)};
  }
  return {lower, redact_secrets(value, kNetworkLogMarks)};
}

namespace {

// {"name": "DB_PASSWORD", "value": "…"}: the pair form of environment lists and parameters
// (a small object: the pair and perhaps a flag or two), and SSM's {"Type": "SecureString",
// "Value": "…", …} whatever else the parameter holds.
nlohmann::json* pair_value(nlohmann::json& object) {
  if (object.size() < 2) return nullptr;
  nlohmann::json* value = nullptr;
  bool armed = false;
  for (auto& [key, member] : object.items()) {
    const PairMember part = pair_member(key);
    if (part == PairMember::Value) {
      value = &member;
    } else if (part != PairMember::None && member.is_string() &&
               (part == PairMember::Type || object.size() <= 4)) {
      armed = armed || arms_pair(part, member.get_ref<const std::string&>());
    }
  }
  return armed ? value : nullptr;
}

}  // namespace

void redact_json(nlohmann::json& root) {
  // Iterative, so a deep document cannot exhaust the stack.
  std::vector<nlohmann::json*> pending{&root};
  while (!pending.empty()) {
    nlohmann::json* v = pending.back();
    pending.pop_back();
    if (v->is_array()) {
      for (auto& item : *v) pending.push_back(&item);
    } else if (v->is_object()) {
      nlohmann::json* paired = pair_value(*v);
      for (auto& [key, member] : v->items()) {
        if (&member == paired || is_sensitive_field_name(key)) {
          if (!member.is_null()) member = std::string(kMask);
        } else {
          pending.push_back(&member);
        }
      }
    } else if (v->is_string()) {
      // A secret in a value of its own ("DB_PASS=…" in a log message, a token in a description).
      auto& text = v->get_ref<std::string&>();
      if (text.size() >= 8 && may_hold_secret(text)) text = redact_secrets(text, kNetworkLogMarks);
    }
  }
}

std::string mask_tags(std::string_view text, bool cut) {
  return mask_secret_elements(text, cut, kMask, &is_sensitive_field_name);
}

std::string mask_json_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::vector<char> open;  // the '{' and '[' not yet closed
  bool expect_key = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '"') {
      out.push_back(c);
      ++i;
      if (c == '{' || c == '[') {
        open.push_back(c);
        expect_key = c == '{';
      } else if (c == '}' || c == ']') {
        if (!open.empty()) open.pop_back();
        expect_key = false;
      } else if (c == ',') {
        expect_key = !open.empty() && open.back() == '{';
      }
      continue;
    }
    std::size_t end = string_end(text, i);
    out.append(text.substr(i, end - i));
    bool is_key = expect_key && text[end - 1] == '"' && end - i >= 2;
    std::string_view raw = is_key ? text.substr(i + 1, end - i - 2) : std::string_view{};
    expect_key = false;
    i = end;
    if (!is_key || !is_sensitive_field_name(key_text(raw))) continue;
    // A sensitive member: copy up to its value, then mask the value (null stays null).
    std::size_t k = i;
    while (k < text.size() && is_json_space(text[k])) ++k;
    if (k >= text.size() || text[k] != ':') continue;
    ++k;
    while (k < text.size() && is_json_space(text[k])) ++k;
    out.append(text.substr(i, k - i));
    i = k;
    if (k >= text.size() || text[k] == 'n') continue;
    out.push_back('"');
    out.append(kMask);
    out.push_back('"');
    i = value_end(text, k);
  }
  return out;
}

}  // namespace calderix::aws
