/*
 * Turns failures into the sentences shown to the user. An AWS failure is worded from its code,
 * with the profile and the attempted action filled in; the service's full text is searched for
 * known words but not quoted by the sentences built here. The action is a verb phrase such as
 * "locate the bucket", so that it fits after "Could not" and "lacks permission to".
 */
#include "secrets/secrets_texts.hpp"

#include <fmt/format.h>

#include "aws/fault_text.hpp"
#include "aws/failure_class.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::secrets {
namespace {

// Changes ASCII letters alone, whatever the locale; bytes of multi-byte characters stay as they
// are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool has(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

}  // namespace

std::string secrets_aws_error_text(std::string_view action, std::string_view profile, const aws::AwsError& error) {
  const std::string code = lowered(error.code());
  const std::string full = lowered(error.full_text());
  const bool no_code = error.code().empty();
  // The shared wording goes first; the tests below see just the errors it returns no text for.
  if (auto text = aws::common_failure_text(error, action, profile)) return *text;
  if (has(code, "unrecognizedclient")) return aws::sign_in_text(error, profile);
  // These are substring tests, so "AccessDeniedException" matches as well as "AccessDenied".
  if (has(code, "accessdenied") || has(code, "unauthorized") || has(full, "not authorized"))
    return fmt::format("AWS profile '{}' lacks permission to {}.", profile, action);
  // An error without a code has nothing to show in brackets, so the user gets general advice
  // instead.
  if (no_code) return fmt::format("Could not {}. Check the network, profile, and region.", action);
  return fmt::format("Could not {} ({}).", action, error.code());
}

std::string secrets_failure_text(std::string_view action, std::string_view profile, std::exception_ptr failure) {
  try {
    // Rethrowing is how the type behind an exception_ptr is found, so `failure` must not be null.
    // The specific types are caught before std::exception.
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return secrets_aws_error_text(action, profile, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception&) {
    return fmt::format("Could not {}. Check the network, profile, and region.", action);
  }
}

std::string sops_too_deep_text(std::size_t max_depth, std::size_t line, std::size_t column) {
  return fmt::format("File is nested too deep: more than {} levels of objects and arrays (line {}, column {}).",
                     max_depth, line, column);
}

std::string sops_repeated_key_text(std::string_view key, std::size_t line, std::size_t column) {
  return fmt::format("File repeats the key \"{}\" in one object (line {}, column {}); each key may appear once.",
                     truncate_chars(key, 80), line, column);
}

std::string tool_version_failed_text(std::string_view tool, std::optional<int> exit_code, std::optional<int> signal,
                                     std::string_view errors) {
  // A signal takes precedence over an exit code; with neither given the text says exit status 0.
  const std::string how = signal ? fmt::format("ended by signal {}", *signal)
                                 : fmt::format("exit status {}", exit_code.value_or(0));
  std::string line = repair_utf8(errors);
  // Without a line break find returns npos and substr takes the whole text.
  line = std::string(trim_whitespace(std::string_view(line).substr(0, line.find('\n'))));
  if (line.empty()) return fmt::format("{} did not print its version ({}).", tool, how);
  return fmt::format("{} did not print its version ({}): {}", tool, how, truncate_chars(line, 200));
}

}  // namespace calderix::secrets
