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
      // Nested JSON under a secret-named key.
      {"DynamoDB typed JSON", R"({"Item":{"password":{"S":"dynamoTypedMarker31"},"id":{"N":"7"}}})",
       {"dynamoTypedMarker31"}, true},
      {"terraform output -json",
       R"({"db_password":{"sensitive":true,"type":"string","value":"tfOutputMarker32"},"host":{"value":"db1"}})",
       {"tfOutputMarker32"}, true},
      // Secret by type or by shape, whatever the key.
      {"SSM SecureString",
       R"({"Parameter":{"Name":"/prod/db/url","Type":"SecureString","Value":"ssmSecureMarker33","Version":3}})",
       {"ssmSecureMarker33"}, true},
      {"GitHub classic token", "remote: pushing with ghp_ghClassicMarker34abcdefghijklmnop now", {"ghClassicMarker34"}},
      {"GitHub OAuth token", "got gho_ghOauthMarker35abcdefghijklmnopqr back", {"ghOauthMarker35"}},
      {"GitHub fine-grained token", "cloned with github_pat_11ABCDEFG0_fineGrainedMarker36xyz0123456789",
       {"fineGrainedMarker36"}},
      {"Stripe live key", "charge failed for sk_live_stripeLiveMarker37abcdef", {"stripeLiveMarker37"}},
      {"Stripe restricted key", "used rk_live_stripeRestrictedMarker38x", {"stripeRestrictedMarker38"}},
      {"Google API key", "maps call with AIzaSyGoogleApiKeyMarker39abcdefghijklmn failed", {"GoogleApiKeyMarker39"}},
      {"Slack bot token", "slack: xoxb-123456789012-slackBotMarker40abc", {"slackBotMarker40"}},
      {"Slack user token", "slack: xoxp-123456789012-slackUserMarker41abc", {"slackUserMarker41"}},
      {"Slack app token", "slack: xapp-1-A0123-slackAppMarker42abc", {"slackAppMarker42"}},
      {"Vault service token", "vault login ok: hvs.CAESIvaultServiceMarker43abcdef", {"vaultServiceMarker43"}},
      {"Vault batch token", "vault batch hvb.AAAAAQvaultBatchMarker44abcdef", {"vaultBatchMarker44"}},
      {"Slack webhook link", "posting to https://hooks.slack.com/services/T0123ABCD/B0456EFGH/slackHookMarker45xyz failed",
       {"slackHookMarker45"}},
      {"GitLab personal access token", "git push with glpat-gitlabPatMarker67abcdefg failed", {"gitlabPatMarker67"}},
      {"GitLab runner token", "runner registered: glrt-t1_gitlabRunnerMarker68xyz", {"gitlabRunnerMarker68"}},
      {"Grafana service account token", "grafana glsa_grafanaServiceAccountMarker69abcdefgh_0a1b2c3d",
       {"grafanaServiceAccountMarker69"}},
      {"npm token", "//registry/:_authToken=npm_npmAccessTokenMarker70abcdefghijklmn", {"npmAccessTokenMarker70"}},
      {"PyPI token", "twine upload -p pypi-AgEIcHlwaS5vcmcCJDpypiTokenMarker71abcdefghijklmnopqrstu",
       {"pypiTokenMarker71"}},
      {"OpenAI project key", "OPENAI key sk-proj-openaiProjectMarker72_abcdefghijklmnop-q", {"openaiProjectMarker72"}},
      {"Anthropic key", "x sk-ant-api03-anthropicKeyMarker73abcdefghijklmnop", {"anthropicKeyMarker73"}},
      {"Stripe test key", "charge failed for sk_test_stripeTestMarker74abcdef", {"stripeTestMarker74"}},
      {"Stripe webhook secret", "signing with whsec_stripeWebhookMarker75abcdefgh", {"stripeWebhookMarker75"}},
      {"Slack refresh token", "slack: xoxe-1-slackRefreshMarker76abc", {"slackRefreshMarker76"}},
      {"SendGrid key, both parts", "mail via SG.sendgridIdMarker77abcdef.sendgridSecretMarker77abcdefghijklmnopqrs ok",
       {"sendgridIdMarker77", "sendgridSecretMarker77"}},
      {"Docker Hub token", "docker login -u ci --password-stdin <<< dckr_pat_dockerHubMarker78abcdef", {"dockerHubMarker78"}},
      {"Hugging Face token", "hub login hf_huggingFaceMarker79abcdefghijklmnop", {"huggingFaceMarker79"}},
      {"Shopify token", "X-Shopify-Access-Token shpat_shopifyAdminMarker80abcdefghijklmn", {"shopifyAdminMarker80"}},
      {"DigitalOcean token",
       "doctl auth init -t dop_v1_digitalOceanMarker81abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmno",
       {"digitalOceanMarker81"}},
      {"Google OAuth access token", "got ya29.a0AfB_googleOauthMarker82abcdefghijkl back", {"googleOauthMarker82"}},
      {"age secret key", "# created: 2026-01-01\nAGE-SECRET-KEY-1AGESECRETMARKER83QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ",
       {"AGESECRETMARKER83"}},
      {"Sentry auth token", "SENTRY sntrys_eyJpYXQiOjE3sentryTokenMarker84abcdefghijklmn", {"sentryTokenMarker84"}},
      {"Databricks token", "host ok, token dapidatabricksMarker85abcdef0123456789", {"databricksMarker85"}},
      {"Postman key", "postman PMAK-0123456789abcdef01234567-postmanKeyMarker86abcdefghijk", {"postmanKeyMarker86"}},
      {"New Relic key", "NEW_RELIC NRAK-newRelicKeyMarker87ABCDEFGHIJ", {"newRelicKeyMarker87"}},
      {"Pulumi token", "pulumi login with pul-pulumiTokenMarker88abcdef0123456789abcdef", {"pulumiTokenMarker88"}},
      {"Linear key", "linear lin_api_linearKeyMarker89abcdefghijklmnopq", {"linearKeyMarker89"}},
      {"Discord webhook link", "posting to https://discord.com/api/webhooks/1234567890/discordHookMarker90xyz failed",
       {"discordHookMarker90"}},
      {"Azure AccountKey connection string",
       "DefaultEndpointsProtocol=https;AccountName=acct1;AccountKey=azureAccountKeyMarker46+abc==;"
       "EndpointSuffix=core.windows.net",
       {"azureAccountKeyMarker46"}},
      {"Azure SharedAccessSignature connection string",
       "BlobEndpoint=https://acct1.blob.core.windows.net/;SharedAccessSignature=sv=2022-11-02&ss=b&sig=azureSasMarker47%3D",
       {"azureSasMarker47"}},
      {"Azure Password connection string",
       "Server=tcp:db1.database.windows.net,1433;User ID=app;Password=azurePwdMarker48;Encrypt=True",
       {"azurePwdMarker48"}},
      {"SAS link sig=", "GET https://acct1.blob.core.windows.net/c/b.txt?sv=2022-11-02&sp=r&sig=sasLinkMarker49xyz%2Bq%3D",
       {"sasLinkMarker49"}},
      {"Docker config auth",
       R"({"auths":{"123456789012.dkr.ecr.eu-west-1.amazonaws.com":{"auth":"QVdTOmRvY2tlckF1dGhNYXJrZXI1MA=="}}})",
       {"QVdTOmRvY2tlckF1dGhNYXJrZXI1MA"}, true},
      // Passwords on command lines.
      {"mysql -p'X'", "mysql -h db1 -u app -p'mysqlQuotedMarker51' appdb", {"mysqlQuotedMarker51"}},
      {"mysql -pX", "mysqldump -uapp -pmysqlGluedMarker52 appdb", {"mysqlGluedMarker52"}},
      {"--password X", "pg_tool --host db1 --password cliPasswordMarker53 --verbose", {"cliPasswordMarker53"}},
      {"--password=X", "pg_tool --password=cliPasswordMarker54 --verbose", {"cliPasswordMarker54"}},
      {"sshpass -p X", "sshpass -p sshpassMarker55 ssh admin@bastion", {"sshpassMarker55"}},
      {"docker login -p X", "docker login -u AWS -p dockerLoginMarker56 123456789012.dkr.ecr.eu-west-1.amazonaws.com",
       {"dockerLoginMarker56"}},
      {"curl -u user:X", "curl -u admin:curlUserMarker57 https://internal.example/api", {"curlUserMarker57"}},
      {"Valkey AUTH user X", "Valkey said NOPERM to AUTH default valkeyAuthMarker58", {"valkeyAuthMarker58"}},
      {"Valkey AUTH X", "sent AUTH valkeyAuthMarker59", {"valkeyAuthMarker59"}},
      {"requirepass X", "requirepass valkeyRequireMarker60", {"valkeyRequireMarker60"}},
      {".pgpass line", "db1.internal:5432:appdb:app:pgpassMarker61", {"pgpassMarker61"}},
      // Every cookie of a header.
      {"every cookie of a header", "Cookie: theme=cookieFirstMarker62; lang=en; sid=cookieSecondMarker62; csrftoken=cookieThirdMarker62",
       {"cookieFirstMarker62", "cookieSecondMarker62", "cookieThirdMarker62"}},
      // Names behind escapes.
      {"percent-encoded name", "redirect=%2Flogin%3Fuser%3Dapp%26Password%3DpctNameMarker64%26next%3D1",
       {"pctNameMarker64"}},
      {"percent-encoded letters of a name", "next=%2Fa%3F%50assword%3DpctLetterMarker65", {"pctLetterMarker65"}},
      {"JSON-escaped name", R"({"\u0070assword":"escNameMarker66"})", {"escNameMarker66"}, true},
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
      // AWS field names that merely contain a secret word, and the dates and numbers under them.
      "AssumeRole RoleSessionName=calderix-1735000000",
      R"({"SessionId":"alice-0a1b2c3d4e5f","Target":"i-0123456789abcdef0"})",
      R"({"NextToken": "AAEAAcd2xYwPage2", "MaxResults": 50})",
      R"({"TokenType":"Bearer","ExpiresIn":3600})",
      R"({"PasswordLastUsed": "2026-01-02T03:04:05Z"})",
      R"({"MinimumPasswordLength":14,"RequireSymbols":true})",
      "aws secretsmanager get-secret-value --secret-id prod/db --query SecretString",
      // Words that open like a token but are too short for one.
      "pip install sk-learn; hf_hub_download; npm_config_cache=/tmp; SG.Region; dapibus; glc_version; pul-request",
  };
  return texts;
}

}  // namespace calderix::testing
