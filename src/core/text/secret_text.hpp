// The one rule for what counts as a secret in text the program writes down: the application
// log, the problem report, activity entries and the network log all clean their texts here.
// Pure text functions, safe on any thread, linear in the length of the text.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// A key, header, member, element, attribute, parameter or option name that may carry a secret:
// folded to lower-case letters and digits, it contains one of secret, password, passwd, pwd,
// pass, passphrase, token, credential, apikey, privatekey, accesskey, accountkey, plaintext,
// session, cookie, authorization or signature, or it is "auth" or "sig". Error names
// (ExpiredTokenException, InvalidClientTokenId) and a short list of AWS field names that merely
// contain such a word (RoleSessionName, SessionId, NextToken, TokenType, PasswordLastUsed,
// MinimumPasswordLength, SecretId, ...) are not.
bool names_secret(std::string_view name);

// The members of the pair form, {"Name": "DB_PASSWORD", "Value": "…"} (also Key/Value and
// ParameterKey/ParameterValue) and SSM's {"Type": "SecureString", "Value": "…"}.
enum class PairMember { None, Name, Type, Value };
PairMember pair_member(std::string_view key);
// The value of a Name or Type member makes the Value member of its object secret.
bool arms_pair(PairMember member, std::string_view value);

// What replaces a secret: the value of a secret-named key, an access-key identifier, a
// private-key block.
struct SecretMarks {
  std::string_view value = "[redacted]";
  std::string_view access_key = "[redacted-access-key]";
  std::string_view private_key = "[redacted-private-key]";
};
inline constexpr SecretMarks kLogSecretMarks{};

// A copy of the text with secrets replaced:
// - by key, with a secret-named key (its letters may be percent-encoded or JSON-escaped):
//   key=value, key: value, "key":"value" (compact or spaced, at any depth, also escaped inside
//   a JSON string; a nested object or list under the key goes whole), Password%3Dvalue, tab and
//   comma separated forms, XML elements (<Key>value</Key>) and attributes (key="value"), query
//   pairs, the pair forms above, a long base64 word after the key with only blanks between,
//   and a "Cookie:" header to the end of its line;
// - by shape, whatever the key: the word after "Bearer"/"Basic", URL passwords
//   (scheme://user:[redacted]@host), signed or tokenised URL queries, access-key identifiers,
//   JSON web tokens, PEM and PGP private-key blocks whole, the tokens of the common providers
//   and Slack webhook links (the table in secret_shapes.cpp);
// - on command lines: "--password X" and every option that names a secret, -p'X', the -pX of
//   mysql-like tools, sshpass -p, docker login -p, curl -u user:X, redis-cli -a, Valkey's
//   AUTH [user] X, requirepass and masterauth, and the password of a .pgpass line.
// An ARN stays whole, and so do words like "token" in prose. Cleaning a cleaned text changes
// nothing: the rules are applied again until they find nothing more (a mark is never cleaned).
std::string redact_secrets(std::string_view text, const SecretMarks& marks = kLogSecretMarks);

// False when no rule of redact_secrets can apply to the text (it is then returned as it is):
// a quick test for callers that clean many short values.
bool may_hold_secret(std::string_view text);

// Masks the content of secret-named XML elements up to their closing tag. In a text cut short
// (`cut`), a secret-named element whose closing tag is not there has the rest of the text
// masked.
// `sensitive` tells a secret-named element by its local name.
std::string mask_secret_elements(std::string_view text, bool cut, std::string_view mask,
                                 bool (*sensitive)(std::string_view) = &names_secret);

}  // namespace calderix
