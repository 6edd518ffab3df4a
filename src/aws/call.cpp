/*
 * Turns a failed AWS call into the sentence the user reads. The coroutines await the
 * ServiceClient, hold on to what was thrown and give it to failure_text, which picks the sentence,
 * with code_text searching the feature's table. They differ in how they end: call and paginate
 * throw the sentence as a UserError, while try_call returns it in an Outcome.
 */
#include "aws/call.hpp"

#include <fmt/format.h>

#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "aws/http/retry.hpp"
#include "core/errors.hpp"

namespace calderix::aws {

// The first matching row wins, so an exact row must stand above a prefix row that also covers its
// code. Templates are parsed at run time: a literal brace must be doubled, and an unknown field
// name makes fmt throw.
std::optional<std::string> code_text(CodeTable codes, std::string_view code, Action action) {
  for (const CodeText& row : codes) {
    if (row.prefix ? code.starts_with(row.code) : code == row.code) {
      return fmt::format(fmt::runtime(row.text), fmt::arg("action", action.words), fmt::arg("iam", action.iam));
    }
  }
  return std::nullopt;
}

std::string failure_text(std::exception_ptr failure, Action action, CodeTable codes) {
  try {
    std::rethrow_exception(failure);
  } catch (const AwsError& e) {
    // Asked before the code table, so a write that may have gone through gets its warning even
    // when a row matches the code.
    if (!action.may_have_happened.empty() && outcome_unknown(e)) return std::string(action.may_have_happened);
    if (e.kind() == AwsErrorKind::Service && !e.code().empty()) {
      if (auto text = code_text(codes, e.code(), action)) return *text;
    }
    return aws_error_text(action.words, action.iam, e);
  } catch (...) {
    return error_text_of(std::current_exception(), action.words, action.iam);
  }
}

Task<Json> call(const ServiceClient& client, std::string_view operation, Json params, Action action, CodeTable codes,
                CallOptions options) {
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params), std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(failure_text(failure, action, codes));
}

Task<Outcome> try_call(const ServiceClient& client, std::string_view operation, Json params, Action action,
                       CodeTable codes, CallOptions options) {
  Outcome out;
  try {
    out.value = co_await client.call(operation, std::move(params), std::move(options));
    co_return out;
  } catch (const AwsError& e) {
    if (e.kind() == AwsErrorKind::Service) out.code = e.code();
    out.failure = failure_text(std::current_exception(), action, codes);
    // Both tests are needed: a table row or the may_have_happened sentence can replace the sign-in
    // text, and the flag must agree with the sentence.
    out.sign_in = classify_failure(e) == FailureClass::SignedOut && is_sign_in_text(*out.failure);
  } catch (...) {
    out.failure = failure_text(std::current_exception(), action, codes);
  }
  out.value = nullptr;
  co_return out;
}

Task<void> paginate(const ServiceClient& client, std::string_view operation, Json params, PageTokens tokens,
                    std::function<bool(const Json& page)> on_page, Action action, CodeTable codes) {
  std::exception_ptr failure;
  try {
    // An exception thrown by on_page is caught here too and becomes a UserError.
    co_await paginate(client, operation, std::move(params), tokens.input, tokens.output, on_page);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(failure_text(failure, action, codes));
}

}  // namespace calderix::aws
