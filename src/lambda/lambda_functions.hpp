// The Lambda functions of a profile in its region, every page read and sorted by name: the
// entry point of the Lambda page, each function with the ARN it is invoked by and the log
// group its logs go to.
#pragma once

#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::lambda {

// One function of a ListFunctions page as the page sees it; none without a name or an ARN.
std::optional<Json> to_lambda_function(const Json& configuration);

// The architectures' texts in the service's order; an absent list gives an empty one.
Json architecture_names(const Json& architectures);

// {region, functions}
Task<Json> list_lambda_functions(aws::AwsProfileClientState& state, std::string profile,
                                 aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
