/*
 * Maps an exception from a DynamoDB call to one sentence for the user, trying the most specific
 * explanation first and ending with a general one that always applies.
 */
#include "dynamodb/dynamodb_texts.hpp"

#include <fmt/format.h>

#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"

namespace calderix::dynamodb {

namespace actions {
const char kListTables[] = "list DynamoDB tables";
const char kDescribeTable[] = "describe DynamoDB table";
const char kGetItem[] = "get DynamoDB item";
const char kQuery[] = "query DynamoDB table";
const char kScan[] = "scan DynamoDB table";
}  // namespace actions

std::string dynamodb_error_text(std::string_view profile, std::string_view action, std::exception_ptr failure) {
  if (auto text = aws::common_failure_text(failure, action, profile)) return *text;
  // Tested before fault_text, so a refusal gets the permissions advice. With kScan and profile dev
  // it reads: AWS profile 'dev' cannot scan DynamoDB table.
  if (aws::classify_failure(failure) == aws::FailureClass::Refused) {
    return fmt::format("AWS profile '{}' cannot {}. Check its DynamoDB read permissions.", profile, action);
  }
  if (auto text = aws::fault_text(failure, action)) return *text;
  return fmt::format("Could not {} with AWS profile '{}'. Check the table, region, and permissions.", action, profile);
}

}  // namespace calderix::dynamodb
