// The DynamoDB commands of the pages: a page of table names, one table's keys and indexes, and
// one read of items (by key, a query page or a scan page). Each call builds its client anew.
#pragma once

#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/runtime.hpp"
#include "dynamodb/read_request.hpp"
#include "dynamodb/table_detail.hpp"

namespace calderix::dynamodb {

// The client of a profile and region: the trimmed profile must not be blank; a region given
// must be a valid region name (it becomes the endpoint's host); a blank one is the profile's own
// region from the configuration file, never the environment's. Throws UserError.
Task<aws::ClientAndRegion> dynamodb_client(const std::string& profile, const std::string& region,
                                           aws::ConfigLoader base = aws::new_config_loader());

Task<TablePage> list_dynamodb_tables(std::string profile, std::string region, std::optional<std::string> next_table,
                                     aws::ConfigLoader base = aws::new_config_loader());
Task<TableDetail> describe_dynamodb_table(std::string profile, std::string region, std::string table,
                                          aws::ConfigLoader base = aws::new_config_loader());
Task<ItemsPage> read_dynamodb_items(std::string profile, std::string region, ReadRequest request,
                                    aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::dynamodb
