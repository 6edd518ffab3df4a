/*
 * Words the failures that can be explained better than by a general sentence, and returns none for
 * the rest so that the caller can go on to its own table. The AwsError's kind, fault and code
 * choose the sentence, and its figure and subject fill in the numbers and addresses.
 * common_failure_text is the widest entry: it puts credential failures before transport faults and
 * adds the network and expired-key cases. The overloads taking an exception_ptr unwrap it and need
 * a non-null pointer.
 */
#include "aws/fault_text.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "aws/failure_class.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {

// Codes by which AWS says the request itself is wrong; its message then says how.
constexpr std::string_view kInvalidRequestCodes[] = {
    "ValidationException",        "ValidationError",          "InvalidParameterValueException",
    "InvalidParameterValue",      "InvalidParameterException", "InvalidParameterCombination",
    "InvalidRequestException",    "InvalidRequestContentException", "SerializationException",
    "InvalidParameter",           "MalformedQueryException",   "InvalidQueryException",
};

// Counted in code points, not bytes, so the cut never splits a UTF-8 sequence.
constexpr std::size_t kMaxMessageCharacters = 500;

// A byte bound in the unit it was set in: "64 MiB", "512 KiB", "1000 bytes".
std::string bound_text(std::int64_t bytes) {
  // The largest unit that divides evenly is used, so nothing is rounded: 67108864 gives "64 MiB",
  // 1572864 gives "1536 KiB" and 1000 gives "1000 bytes".
  constexpr std::int64_t kKiB = 1024, kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

std::string shown_aws_message(std::string_view message) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < message.size() && characters < kMaxMessageCharacters;) {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(message, i, &cp);
    // A length of 0 marks a byte that starts no valid sequence. It is shown as U+FFFD and skipped
    // alone, which keeps the loop moving and the output valid UTF-8.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    if (cp == '\r') {
      out += '\n';
      // The LF after a CR is consumed with it, so "a\r\nb" becomes "a\nb" and counts as three
      // characters.
      if (i + 1 < message.size() && message[i + 1] == '\n') ++n;
    } else if (cp == '\n' || cp == '\t' || !(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) {
      append_utf8(out, cp);
    } else {
      // A dropped control character moves the position on but does not count towards the limit.
      i += n;
      continue;
    }
    ++characters;
    i += n;
  }
  const auto first = out.find_first_not_of(" \t\n");
  // A message of nothing but blanks becomes empty, which service_message_text takes as no message.
  if (first == std::string::npos) return {};
  out.erase(out.find_last_not_of(" \t\n") + 1);
  out.erase(0, first);
  if (characters == kMaxMessageCharacters) out += "…";
  return out;
}

// The fault is asked before the kind because it is the more exact of the two. What fault_figure
// means depends on the fault: seconds for a clock, bytes for a size bound, levels for nesting.
std::optional<std::string> transport_fault_text(const AwsError& error, std::string_view action) {
  switch (error.fault()) {
    case AwsFault::Certificate:
      return fmt::format(
          "Could not {}: the server's TLS certificate could not be verified. If your network inspects TLS through a "
          "proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the proxy's CA bundle (PEM), then try again.",
          action);
    case AwsFault::ClockSkew: {
      // The sign gives the direction and the absolute value the amount: -420 reads "420 seconds
      // behind" and 420 reads "420 seconds ahead of".
      const std::int64_t seconds = error.fault_figure();
      return fmt::format(
          "AWS refused the request to {} because this computer's clock is {} seconds {} AWS's time. Set the clock "
          "right (turn on automatic time), then try again.",
          action, std::llabs(seconds), seconds >= 0 ? "ahead of" : "behind");
    }
    case AwsFault::TooLarge:
      return fmt::format(
          "Could not {}: AWS's answer is larger than the {} Calderix reads into memory. Ask for less (a filter or a "
          "smaller page), then try again.",
          action, bound_text(error.fault_figure()));
    case AwsFault::CutShort:
      return fmt::format("Could not {}: AWS's answer broke off before its end. Try again.", action);
    case AwsFault::TooDeep:
      return fmt::format(
          "Could not {}: AWS's answer nests values more than {} levels deep, deeper than Calderix reads.", action,
          error.fault_figure());
    case AwsFault::CaBundle:
      // This message is shown as the whole sentence, so the action does not appear in it.
      return error.message();
    case AwsFault::ProxyUnreachable:
      return fmt::format("Could not {}. Could not reach the proxy at {}. Check the proxy setting (HTTPS_PROXY) and your "
                         "network connection, then try again.",
                         action, error.fault_subject());
    case AwsFault::ProxyLogin:
      // A figure other than 0 means a user name and password were given and turned down; 0 means
      // the proxy asks for them and none were given.
      if (error.fault_figure() != 0) {
        return fmt::format("Could not {}. The proxy did not accept the user name and password in its URL (407). Check "
                           "them in the proxy setting (HTTPS_PROXY), then try again.",
                           action);
      }
      return fmt::format("Could not {}. The proxy asks for a user name and password (407). Put them in the proxy "
                         "setting (HTTPS_PROXY=http://user:password@{}), then try again.",
                         action, error.fault_subject());
    case AwsFault::ProxyRefused:
      return fmt::format("Could not {}. The proxy refused the connection to AWS ({}).", action, error.fault_figure());
    case AwsFault::ProxyClosed:
      return fmt::format("Could not {}. The proxy at {} closed the connection before it reached AWS. Try again.",
                         action, error.fault_subject());
    case AwsFault::ProxySlow:
      return fmt::format("Could not {}. The proxy at {} did not open the connection to AWS in time. Try again.",
                         action, error.fault_subject());
    case AwsFault::ProxyScheme:
      return fmt::format("Could not {}. A tunnel reaches its proxy over plain HTTP, and the proxy setting "
                         "(HTTPS_PROXY) names {}. Give the proxy's http:// address there, then try again.",
                         action, error.fault_subject());
    case AwsFault::None:
      break;
  }
  // Reached only when no fault is set: the size sentence here names no bound, and an unreadable
  // answer gets the plain wording.
  if (error.kind() == AwsErrorKind::TooLarge) {
    return fmt::format("Could not {}: AWS's answer is larger than Calderix reads into memory. Ask for less, then try again.",
                       action);
  }
  if (error.kind() == AwsErrorKind::Response) {
    return fmt::format("Could not {}: AWS's answer could not be read. Try again.", action);
  }
  return std::nullopt;
}

std::optional<std::string> transport_fault_text(std::exception_ptr failure, std::string_view action) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    return transport_fault_text(e, action);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> service_message_text(const AwsError& error, std::string_view action) {
  if (error.kind() != AwsErrorKind::Service || error.code().empty()) return std::nullopt;
  bool invalid = false;
  // Codes are compared whole and with their case, so a new code must be listed exactly as AWS
  // spells it.
  for (auto code : kInvalidRequestCodes) invalid = invalid || error.code() == code;
  if (!invalid) return std::nullopt;
  const std::string message = shown_aws_message(error.message());
  // Without this the sentence would end right after its colon.
  if (message.empty()) return std::nullopt;
  return fmt::format("AWS refused the request to {}: {}", action, message);
}

std::optional<std::string> fault_text(std::exception_ptr failure, std::string_view action) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    // The transport fault goes first; AWS's own message is quoted only when there is none.
    if (auto text = transport_fault_text(e, action)) return text;
    return service_message_text(e, action);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> common_failure_text(const AwsError& error, std::string_view action,
                                               std::string_view profile) {
  // This always answers for the kind Credentials, because classify_failure gives it either
  // SignedOut or NoCredentials and both have a sentence. Later steps therefore never see a
  // credential failure.
  if (error.kind() == AwsErrorKind::Credentials) return credential_failure_text(error, profile);
  if (auto text = transport_fault_text(error, action)) return text;
  // Placed after the fault sentences, so an unreachable proxy is named as such and not put down to
  // the network in general.
  if (error.kind() == AwsErrorKind::DispatchFailure || error.kind() == AwsErrorKind::TimedOut) {
    return fmt::format("Could not reach AWS to {}. Check your network connection.", action);
  }
  // classify_failure is used and not classify_code, since it also looks at the service:
  // InvalidToken from S3 counts as signed out, from other services it does not.
  if (error.kind() == AwsErrorKind::Service && classify_failure(error) == FailureClass::SignedOut) {
    return sign_in_text(error, profile);
  }
  // Refusals, throttling and all other service codes end here, for the caller's own table to word.
  return std::nullopt;
}

std::optional<std::string> common_failure_text(std::exception_ptr failure, std::string_view action,
                                               std::string_view profile) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    return common_failure_text(e, action, profile);
  } catch (...) {
    // An exception of another type is no AWS failure, so it yields none and does not escape to the
    // caller.
    return std::nullopt;
  }
}

}  // namespace calderix::aws
