#include "aws/failure_class.hpp"

#include "core/text/ascii.hpp"

namespace calderix::aws {

namespace {
bool contains_word(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

FailureClass classify_failure(const AwsError& error) {
  if (error.kind() == AwsErrorKind::Credentials) {
    const CredentialCause cause = error.credential_cause();
    return cause == CredentialCause::SignInNeeded || cause == CredentialCause::Unknown ? FailureClass::SignedOut
                                                                                       : FailureClass::NoCredentials;
  }
  if (error.kind() != AwsErrorKind::Service) return FailureClass::Other;
  const std::string code = ascii_lower(error.code());
  if (code.empty()) {
    // An answer without a code: only the refusal words of AWS's own error shapes count.
    const std::string message = ascii_lower(error.message());
    return contains_word(message, "accessdenied") || contains_word(message, "not authorized") ? FailureClass::Refused
                                                                           : FailureClass::Other;
  }
  // S3 says InvalidToken of the request's session token; Step Functions and the others of a
  // page or task token the request carried, which signing in does not mend.
  if (code == "invalidtoken") return error.service() == "s3" ? FailureClass::SignedOut : FailureClass::Other;
  return classify_code(code);
}

FailureClass classify_code(std::string_view given) {
  const std::string code = ascii_lower(given);
  if (contains_word(code, "expiredtoken") || code == "invalidclienttokenid" || code == "unrecognizedclientexception" ||
      code == "authfailure") {
    return FailureClass::SignedOut;
  }
  if (contains_word(code, "accessdenied") || code == "notauthorized" || code == "notauthorizedexception" ||
      code == "unauthorizedoperation") {
    return FailureClass::Refused;
  }
  return FailureClass::Other;
}

FailureClass classify_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    return classify_failure(e);
  } catch (...) {
    return FailureClass::Other;
  }
}

const char* failure_class_name(FailureClass c) {
  switch (c) {
    case FailureClass::SignedOut: return "signIn";
    case FailureClass::NoCredentials: return "credentials";
    case FailureClass::Refused: return "refused";
    case FailureClass::Other: return "other";
  }
  return "other";
}

std::string sign_in_text(const AwsError& error, std::string_view profile) {
  const std::string_view named = error.profile().empty() ? profile : std::string_view(error.profile());
  // AWS refusing a request's credentials is mended where they came from; the chain's own
  // sign-in errors tell what it found of the SSO token.
  if (error.kind() == AwsErrorKind::Service) return refused_credentials_text(named, error.credential_origin());
  return sign_in_text(named, error.sso_token());
}

std::optional<std::string> credential_failure_text(const AwsError& error, std::string_view profile) {
  switch (classify_failure(error)) {
    case FailureClass::SignedOut: return sign_in_text(error, profile);
    case FailureClass::NoCredentials: return error.message();
    case FailureClass::Refused:
    case FailureClass::Other: break;
  }
  return std::nullopt;
}

std::optional<std::string> credential_failure_text(std::exception_ptr failure, std::string_view profile) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    return credential_failure_text(e, profile);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace calderix::aws
