// Task definitions as the pages show and edit them: the revisions of one family, the detail
// view of one revision, and the registrable document with its checks and its encoding.
#pragma once

#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::ecs {

inline constexpr std::size_t kMaxRevisions = 25;
inline constexpr std::size_t kMaxDocumentBytes = 65536;

// The trimmed family when it is 1 to 255 letters, digits, "-" or "_"; throws UserError
// "Choose a valid task definition family." otherwise.
std::string parse_family(std::string_view text);

// True when the ARN's last "/" part is "{family}:..." for exactly this family.
bool arn_has_family(std::string_view arn, std::string_view family);

// The revision list entries of a ListTaskDefinitions answer that belong to the family.
Json family_revisions(const Json& answer, std::string_view family);

// The detail view of a DescribeTaskDefinition taskDefinition.
Json task_definition_detail(const Json& definition);

// "db (START)" for each dependency.
Json container_dependency_texts(const Json& container);

// The document RegisterTaskDefinition accepts, from a DescribeTaskDefinition answer: the task
// definition without its read-only fields, with the answer's tags. Throws UserError
// "Task definition not found." when the answer holds no task definition object.
Json registrable_document(const Json& answer);

// The document with the keys of every object in ascending byte order. Throws UserError
// "Could not encode the task definition." past the nesting the program reads.
Json sorted_document(const Json& document);

struct CheckedDocument {
  std::string family;
  Json document;         // sorted_document of the checked one
  std::string encoding;  // its compact encoding
};

// The checks a document passes before it is registered, in order; the first failure throws
// UserError with its sentence.
CheckedDocument check_task_definition_document(const Json& document);

}  // namespace calderix::ecs
