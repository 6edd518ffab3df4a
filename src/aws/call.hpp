// The AWS error boundary: one call to a service whose failure becomes the user's sentence.
//
//   const aws::CodeText kCodes[] = {aws::prefix("InvalidInstanceID", "The instance was not found."),
//                                   aws::exact("IncorrectInstanceState", "EC2 cannot {action} now.")};
//   constexpr aws::Action kStart{"start the instance", "ec2:StartInstances"};
//   Json answer = co_await aws::call(client, "StartInstances", params, kStart, kCodes);
//
// A feature passes what it is doing (the action's words, completing "to ...", and the IAM
// action that allows it) and its service's code table. A failed call throws UserError with
// the sentence: the first table row whose code matches the AWS error code, with "{action}" and
// "{iam}" filled in; otherwise the shared AWS texts (error_text.hpp). A UserError thrown below
// keeps its own sentence. Features keep their tables and action words in their
// <feature>_texts.cpp; the dispatcher turns the UserError into the rejected reply.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"

namespace calderix::aws {

struct Action {
  std::string_view words;  // "list EC2 instances"
  std::string_view iam;    // "ec2:DescribeInstances" (several joined with " and ")
  // For a write a repeat would double: what the user reads when the call failed but may have
  // been carried out (outcome_unknown in retry.hpp), "The instance may be rebooting; ...".
  std::string_view may_have_happened = {};
};

// One row of a service's code table: an AWS error code, matched exactly or as a prefix, and
// the sentence template.
struct CodeText {
  std::string_view code;
  std::string_view text;
  bool prefix = false;
};
constexpr CodeText exact(std::string_view code, std::string_view text) { return {code, text, false}; }
constexpr CodeText prefix(std::string_view code, std::string_view text) { return {code, text, true}; }

using CodeTable = std::span<const CodeText>;

// The table's sentence for an AWS error code, or none when no row matches.
std::optional<std::string> code_text(CodeTable codes, std::string_view code, Action action);

// The sentence of any failure of a call: the action's may_have_happened sentence when it has one
// and the outcome is unknown, else an AWS service error through the table and then the shared
// texts, a UserError as it is, anything else through the shared texts' fallback.
std::string failure_text(std::exception_ptr failure, Action action, CodeTable codes = {});

// The answer of a call that must not throw, or the sentence of its failure.
struct Outcome {
  Json value;                            // null on failure
  std::optional<std::string> failure;    // the sentence
  std::string code;                      // AWS's error code, when AWS answered with one
  bool sign_in = false;                  // the sentence asks the profile to sign in
  bool ok() const { return !failure; }
};

// Calls the operation; a failure throws UserError with its sentence.
Task<Json> call(const ServiceClient& client, std::string_view operation, Json params, Action action,
                CodeTable codes = {}, CallOptions options = {});

// As call, but a failure comes back as the outcome's sentence instead of being thrown.
Task<Outcome> try_call(const ServiceClient& client, std::string_view operation, Json params, Action action,
                       CodeTable codes = {}, CallOptions options = {});

// The token names of a paged operation: the request's parameter and the answer's field.
struct PageTokens {
  std::string_view input = "NextToken";
  std::string_view output = "NextToken";
};

// Calls a token-paged operation page by page until the answer has no token (or repeats the
// previous one) or on_page returns false. A failure throws UserError with its sentence.
Task<void> paginate(const ServiceClient& client, std::string_view operation, Json params, PageTokens tokens,
                    std::function<bool(const Json& page)> on_page, Action action, CodeTable codes = {});

}  // namespace calderix::aws
