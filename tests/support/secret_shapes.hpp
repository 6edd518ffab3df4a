// Texts that carry a secret in every shape the program must clean, each with the secret values
// that must not survive, and texts that must come out unchanged. Shared by the tests of the
// classifier, the application log, the problem report and the network log, so all four are
// held to the same list.
#pragma once

#include <string>
#include <vector>

namespace calderix::testing {

struct SecretShape {
  std::string shape;
  std::string text;
  std::vector<std::string> secrets;
  bool json = false;  // the text is a JSON document of its own
};

inline const std::vector<SecretShape>& secret_shapes() {
  static const std::vector<SecretShape> shapes = {
      {"XML credentials",
       "<Credentials><AccessKeyId>ASIAQWERTYUIOPASDFGH</AccessKeyId><SecretAccessKey>wJalrXUtnFEMIK7MDENGxmlSecret1"
       "</SecretAccessKey><SessionToken>IQoJb3JpZ2luX2VjxmlSessionToken1</SessionToken></Credentials>",
       {"ASIAQWERTYUIOPASDFGH", "wJalrXUtnFEMIK7MDENGxmlSecret1", "IQoJb3JpZ2luX2VjxmlSessionToken1"}},
      {"XML element alone", "<r><Password>tagValue23</Password><Name>keep</Name></r>", {"tagValue23"}},
      {"XML attribute", R"(<db user="app" password="attrValue12"/>)", {"attrValue12"}},
      {"JSON compact", R"({"SecretString":"s3cr3tStringValue2"})", {"s3cr3tStringValue2"}, true},
      {"JSON pretty", "{\n  \"SecretString\": \"prettySecretValue3\",\n  \"Name\": \"prod/db\"\n}",
       {"prettySecretValue3"}, true},
      {"JSON name/value pair", R"({"name": "DB_PASSWORD", "value": "pairFormValue8"})", {"pairFormValue8"}, true},
      {"JSON name/value pairs, compact, in a list",
       R"([{"Name":"API_TOKEN","Value":"pairFormValue8b"},{"Name":"HOST","Value":"db.internal"}])",
       {"pairFormValue8b"}, true},
      {"JSON value/name pair", R"({"value": "pairFormValue8c", "name": "DB_PASSWORD"})", {"pairFormValue8c"}, true},
      {"JSON private_key_id", R"({"type": "service_account", "private_key_id": "pkidValue19abc"})", {"pkidValue19abc"},
       true},
      {"JSON escaped in a string", R"({"message":"{\"token\":\"escapedValue25\"}"})", {"escapedValue25"}, true},
      {"JSON apiKey and Plaintext", R"({"apiKey": "jsonKey24", "Plaintext": "kmsPlaintext24"})",
       {"jsonKey24", "kmsPlaintext24"}, true},
      {"KEY=value", "export DB_PASS=envPassValue5 next", {"envPassValue5"}},
      {"passphrase=", "gpg passphrase=passphraseValue9", {"passphraseValue9"}},
      {"key: value", "password: colonValue11", {"colonValue11"}},
      {"header x-api-key", "x-api-key: apikeyValue6", {"apikeyValue6"}},
      {"header Cookie", "Cookie: theme=dark; session=cookieSessionValue7", {"cookieSessionValue7"}},
      {"header Authorization", "Authorization: Bearer bearerTokenValue20", {"bearerTokenValue20"}},
      {"header x-amz-security-token", "X-Amz-Security-Token: IQoJheaderToken17b", {"IQoJheaderToken17b"}},
      {"query string", "GET /login?user=app&password=queryValue13&x=1", {"queryValue13"}},
      {"signed URL", "https://b.s3.amazonaws.com/k?X-Amz-Security-Token=IQoJsecurityToken17&X-Amz-Signature=abc123sig",
       {"IQoJsecurityToken17", "abc123sig"}},
      {"URL with a password", "postgres://app:urlPassword14@db.internal:5432/app", {"urlPassword14"}},
      {"tab separated", "user\tapp\tpassword\ttabValue22\tnext", {"tabValue22"}},
      {"access key id", "key AKIAIOSFODNN7EXAMPLE used", {"AKIAIOSFODNN7EXAMPLE"}},
      {"JSON web token", "got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEwIn0.c2lnbmF0dXJlLXRlbg back",
       {"eyJzdWIiOiJ1c2VyLTEwIn0", "c2lnbmF0dXJlLXRlbg"}},
      {"PEM private key", "-----BEGIN RSA PRIVATE KEY-----\nMIIEpemBodyLine15\n-----END RSA PRIVATE KEY-----",
       {"MIIEpemBodyLine15"}},
      {"PGP private key", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBpgpBodyLine16\n-----END PGP PRIVATE KEY BLOCK-----",
       {"lQOYBpgpBodyLine16"}},
      {"long base64 after a secret-named key", "SecretAccessKey wJalrXUtnFEMI/K7MDENG/bPxRfiCYbase6418",
       {"wJalrXUtnFEMI/K7MDENG/bPxRfiCYbase6418"}},
  };
  return shapes;
}

// Texts that hold no secret and must stay as they are.
inline const std::vector<std::string>& texts_that_stay() {
  static const std::vector<std::string> texts = {
      "The SSO token expired; sign in again to refresh the token",
      "missing token, try again",
      "arn:aws:secretsmanager:eu-west-1:123456789012:secret:prod/db-password-AbCdEf",
      "SecretId=arn:aws:secretsmanager:eu-west-1:123456789012:secret:prod/token-x",
      "RequestId: 4c3f0a8e-8f1e-4b5a-9c3d-2f6e7a8b9c0d",
      "x-amzn-RequestId: 7f0b3c2a-1d4e-4f6a-8b9c-0d1e2f3a4b5c",
      "ExpiredTokenException: The security token included in the request is expired",
      "SignatureDoesNotMatch: The request signature we calculated does not match",
      "Secrets Manager: 3 secrets listed",
      "Opened a Session Manager session to i-0123456789abcdef0",
  };
  return texts;
}

}  // namespace calderix::testing
