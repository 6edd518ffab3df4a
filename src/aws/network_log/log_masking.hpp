// What the network log hides of what it captures: the rule for sensitive names and the masking
// of query and form pairs, headers, JSON members and XML-like elements. Pure text functions,
// safe on any thread. Every masked value becomes exactly kMask.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <utility>

#include "core/text/secret_text.hpp"

namespace calderix::aws {

inline constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022\u2022\u2022";

// What replaces every secret the network log hides.
inline constexpr SecretMarks kNetworkLogMarks{kMask, kMask, kMask};

// A header, query, form, JSON or element name that may carry a secret: the program's one rule
// (names_secret) and the groups the network log hides whole (secrets, environment, variables).
bool is_sensitive_field_name(std::string_view name);

// A text body that is neither JSON nor a form: secret-named elements (to the end when `cut`
// and their closing tag is not there) and every shape the program's redaction knows.
std::string mask_text(std::string_view text, bool cut);

// The "&"-separated pairs with the values of sensitive keys (and signatures) masked.
std::string redact_query(std::string_view query);

// The lower-cased name and the value as the log shows it.
std::pair<std::string, std::string> redact_header(std::string_view name, std::string_view value);

// Masks, in place, every non-null member value whose key is sensitive, at any depth, the value
// of a name/value pair whose name is, and the secrets inside other string values.
void redact_json(nlohmann::json& value);

// Masks the content of sensitive elements up to their closing tag. In a text cut short
// (`cut`), a sensitive element whose closing tag is not there has the rest of the text masked.
std::string mask_tags(std::string_view text, bool cut);

// Masks the values of sensitive members in JSON-like text that does not parse (cut short,
// nested too deep, or malformed). Tolerant: a value that runs to the end of the text is
// masked to the end.
std::string mask_json_text(std::string_view text);

}  // namespace calderix::aws
