// The script that would create a table or foreign table: the CREATE statement with its columns,
// constraints, partition key and foreign server, then its other indexes, triggers, row-level
// security, policies and comments, each read with the names bound as parameters.
#pragma once

#include <string>

#include "postgres/object_source.hpp"

namespace calderix::postgres {

Task<std::string> build_table_definition(WireConnection& client, std::string schema, std::string name,
                                            bool foreign);

}  // namespace calderix::postgres
