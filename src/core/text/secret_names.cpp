// The classifier's rule for names: which key, header, member, element, attribute, parameter or
// flag names a secret. One walk over the folded name; the lists below are the whole rule.
#include <algorithm>

#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/secret_rules.hpp"
#include "core/text/secret_text.hpp"

namespace calderix {

namespace {

using secret_rules::is_alnum;

// The folded name: lower case, letters and digits only ("DB_PASSWORD" and "db-password" both
// fold to "dbpassword"). Short names, which are nearly all of them, fold into a buffer of the
// object's own.
class Folded {
 public:
  explicit Folded(std::string_view name) {
    const bool small = name.size() <= sizeof(small_);
    if (!small) long_.reserve(name.size());
    for (char c : name) {
      if (!is_alnum(c)) continue;
      if (small) {
        small_[size_++] = ascii_lower(c);
      } else {
        long_.push_back(ascii_lower(c));
      }
    }
  }
  std::string_view view() const { return long_.empty() ? std::string_view(small_, size_) : std::string_view(long_); }

 private:
  char small_[64];
  std::size_t size_ = 0;
  std::string long_;
};

// The words a secret-named name contains, by first letter ("pass" covers password, passwd
// and passphrase; "accountkey" is Azure's storage key), so one walk over the name finds any.
// The name is read as folded (letters and digits, lower case) without being copied.
bool contains_secret_word(std::string_view n) {
  const auto at = [&](std::size_t i, std::string_view w) { return secret_rules::folded_starts_with(n, i, w); };
  for (std::size_t i = 0; i < n.size(); ++i) {
    switch (n[i]) {
      case 'a': case 'A':
        if (at(i, "accesskey") || at(i, "accountkey") || at(i, "apikey") || at(i, "authorization")) return true;
        break;
      case 'c': case 'C':
        if (at(i, "cookie") || at(i, "credential")) return true;
        break;
      case 'p': case 'P':
        if (at(i, "pass") || at(i, "plaintext") || at(i, "privatekey") || at(i, "pwd")) return true;
        break;
      case 's': case 'S':
        if (at(i, "secret") || at(i, "session") || at(i, "signature")) return true;
        break;
      case 't': case 'T':
        if (at(i, "token")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// Whole names that are secret though they contain none of the words.
constexpr std::string_view kSecretNames[] = {
    "auth",  // a Docker config's "auths" entry (base64 of user:password), a client's auth setting
    "sig",   // the signature of an Azure shared access signature link
};

// Names of errors and states, not of values: "ExpiredTokenException: The security token …",
// "SignatureDoesNotMatch: …", "InvalidClientTokenId: …" are followed by a sentence.
constexpr std::string_view kNotSecretEndings[] = {"exception", "error", "doesnotmatch", "notfound", "expired"};
constexpr std::string_view kNotSecretStarts[] = {"invalid", "expired", "missing"};

// AWS field names that merely contain a secret word: their values are names, identifiers,
// paging cursors, dates, counts and policies, which diagnostics need to show.
constexpr std::string_view kOrdinaryNames[] = {
    // STS and Session Manager: the name and id of a session, not its credentials
    "rolesessionname", "sessionname", "sessionid", "sessions", "sessionduration", "sessioncontext", "sessionissuer",
    // paging and idempotency cursors
    "nexttoken", "continuationtoken", "nextcontinuationtoken", "startingtoken", "paginationtoken", "clienttoken",
    "idempotencytoken",
    // the kind of a token ("Bearer"), not the token
    "tokentype",
    // IAM's password dates, policy and its settings
    "passwordlastused", "passwordpolicy", "minimumpasswordlength", "maxpasswordage", "passwordreuseprevention",
    "passwordresetrequired", "allowuserstochangepassword", "expirepasswords",
    // Secrets Manager's name or ARN of a secret
    "secretid",
};

// `n` is folded.
bool folded_names_secret(std::string_view n) {
  if (!contains_secret_word(n)) return std::find(std::begin(kSecretNames), std::end(kSecretNames), n) != std::end(kSecretNames);
  for (auto e : kNotSecretEndings)
    if (n.ends_with(e)) return false;
  for (auto s : kNotSecretStarts)
    if (n.starts_with(s)) return false;
  return std::find(std::begin(kOrdinaryNames), std::end(kOrdinaryNames), n) == std::end(kOrdinaryNames);
}

}  // namespace

bool names_secret(std::string_view name) {
  if (name.size() < 3) return false;
  // Most names hold no secret word and are no whole secret name: one walk, nothing copied.
  if (!contains_secret_word(name)) {
    std::size_t letters = 0;  // a whole secret name has at most four
    for (char c : name) letters += is_alnum(c) ? 1 : 0;
    if (letters > 4) return false;
  }
  const Folded f(name);
  return folded_names_secret(f.view());
}

PairMember pair_member(std::string_view key) {
  if (key.size() < 3 || key.size() > 16) return PairMember::None;
  const Folded f(key);
  const std::string_view k = f.view();
  if (k == "name" || k == "key" || k == "parameterkey" || k == "parametername") return PairMember::Name;
  if (k == "value" || k == "parametervalue") return PairMember::Value;
  if (k == "type") return PairMember::Type;
  return PairMember::None;
}

bool arms_pair(PairMember member, std::string_view value) {
  if (member == PairMember::Name) return names_secret(value);
  // SSM's encrypted parameter: its value is secret whatever the parameter is called.
  return member == PairMember::Type && ascii_iequals(value, "SecureString");
}

namespace secret_rules {

char escaped_key_char(std::string_view text, std::size_t at, std::size_t& width) {
  width = 0;
  int v = -1;
  if (text[at] == '%' && at + 2 < text.size()) {
    const int hi = hex_value(text[at + 1]), lo = hex_value(text[at + 2]);
    if (hi >= 0 && lo >= 0) {
      v = hi * 16 + lo;
      width = 3;
    }
  } else if (text[at] == '\\' && at + 5 < text.size() && text[at + 1] == 'u') {
    v = 0;
    for (std::size_t k = 2; k < 6 && v >= 0; ++k) {
      const int d = hex_value(text[at + k]);
      v = d < 0 ? -1 : v * 16 + d;
    }
    width = v >= 0 ? 6 : 0;
  }
  if (v < 0 || v >= 0x80 || !is_key_char(static_cast<char>(v))) {
    width = 0;
    return 0;
  }
  return static_cast<char>(v);
}

}  // namespace secret_rules

}  // namespace calderix
