// The secrets a decrypted document holds under its wrapper key, checked the way a deploy needs
// them: valid Secrets Manager names, objects of keys, tags and description from the meta keys,
// and the canonical secret text with its digest.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_document.hpp"

namespace calderix::secrets {

struct DesiredSecret {
  std::string name;
  std::string secret_string;  // canonical compact JSON of the data keys
  std::string sha256;
  std::optional<std::string> description;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> keys;  // data key -> canonical JSON of its value
};

// The list of secrets in document order; throws UserError with the first rule's sentence.
// A number whose canonical text cannot be written fails naming its secret.
std::vector<DesiredSecret> validate_secrets_document(const json::JsonNode& document, const std::string& wrapper_key);

// The document text parsed and checked as above: a text that is not JSON fails with the reader's
// sentence, a document that breaks a rule with that rule's.
json::JsonNode checked_secrets_document(const std::string& plaintext, const std::string& wrapper_key);

// A scalar as text (numbers canonical), or none for null, arrays and objects.
std::optional<std::string> scalar_text(const json::JsonNode& value);

}  // namespace calderix::secrets
