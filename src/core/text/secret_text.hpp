// The one rule for what counts as a secret in text the program writes down: the application
// log, the problem report, activity entries and the network log all clean their texts here.
// Pure text functions, safe on any thread, linear in the length of the text.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

// A key, header, member, element, attribute or parameter name that may carry a secret: after
// dropping "-" and "_" and lower-casing, it contains one of secret, password, passwd, pwd,
// pass, passphrase, token, credential, apikey, privatekey, accesskey, plaintext, session,
// cookie, authorization or signature.
bool names_secret(std::string_view name);

// What replaces a secret: the value of a secret-named key, an access-key identifier, a
// private-key block.
struct SecretMarks {
  std::string_view value = "[redacted]";
  std::string_view access_key = "[redacted-access-key]";
  std::string_view private_key = "[redacted-private-key]";
};
inline constexpr SecretMarks kLogSecretMarks{};

// A copy of the text with secrets replaced:
// - by key, with a secret-named key: key=value, key: value, "key":"value" (compact or spaced,
//   at any depth, also escaped inside a JSON string), tab and comma separated forms, XML
//   elements (<Key>value</Key>) and attributes (key="value"), query pairs, the pair form
//   {"name": "DB_PASSWORD", "value": "…"} (also Key/Value and ParameterKey/ParameterValue),
//   and a long base64 word after the key with only blanks between;
// - by shape, whatever the key: the word after "Bearer"/"Basic", URL passwords
//   (scheme://user:[redacted]@host), signed or tokenised URL queries, access-key identifiers,
//   JSON web tokens, PEM and PGP private-key blocks whole.
// An ARN stays whole, and so do words like "token" in prose. Cleaning a cleaned text changes
// nothing.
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
