// Performance Insights of one database instance: the database load over a range, the ten wait
// events with the most load and the 25 statements (or digests) with the most load, each split by
// wait-event type; and the full text of one statement. Also the time-range check the RDS metrics
// share. Every check runs before any request, so a bad argument never reaches AWS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/codec/codec.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "postgres/rds/metric_point.hpp"

namespace calderix::postgres::rds {

struct PiWait {
  std::string name;
  std::optional<std::string> kind;
  double load = 0;
};

struct PiStatement {
  std::string id;
  std::string statement;
  double load = 0;
  std::vector<PiWait> waits;
};

struct PiTopSqlResult {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t period_seconds = 0;
  std::string group;
  std::vector<MetricPoint> load;
  std::vector<PiWait> waits;
  std::vector<PiStatement> statements;
};

struct PiStatementText {
  std::string status;  // "available", "processing" or "unavailable"
  std::optional<std::string> text;
};

struct PiTopSqlArgs {
  std::string profile;
  std::string region;
  std::string resource_id;
  std::string group;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

struct PiStatementTextArgs {
  std::string profile;
  std::string region;
  std::string resource_id;
  std::string statement_id;
};

// The sentence of the first failing rule, or none.
std::optional<std::string> check_pi_resource_id(std::string_view id);
std::optional<std::string> check_metrics_time_range(std::int64_t start_ms, std::int64_t end_ms, std::int64_t now_ms);
std::optional<std::string> check_statement_id(std::string_view id);

// 60 up to 3 hours, 300 up to a day, else 3600.
std::int64_t pi_period_seconds(std::int64_t start_ms, std::int64_t end_ms);

// The readers of the three answers (JSON 1.1 documents).
std::vector<MetricPoint> pi_load_points(const Json& answer);
std::vector<PiWait> pi_waits(const Json& answer);
std::vector<PiStatement> pi_statements(const Json& answer, std::string_view group);
PiStatementText pi_statement_text_of(const Json& answer);

// Throw UserError with the page's sentence.
Task<PiTopSqlResult> rds_pi_top_sql(PiTopSqlArgs args, const Clock& clock = system_clock(),
                                    aws::ConfigLoader base = aws::new_config_loader());
Task<PiStatementText> rds_pi_statement_text(PiStatementTextArgs args, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::postgres::rds

CALDERIX_RECORD(calderix::postgres::rds::PiWait, "PiWait", false, required("name", &A::name),
                optional("kind", &A::kind), required("load", &A::load));
CALDERIX_RECORD(calderix::postgres::rds::PiStatement, "PiStatement", false, required("id", &A::id),
                required("statement", &A::statement), required("load", &A::load), required("waits", &A::waits));
CALDERIX_RECORD(calderix::postgres::rds::PiTopSqlResult, "PiTopSqlResult", false, required("startMs", &A::start_ms),
                required("endMs", &A::end_ms), required("periodSeconds", &A::period_seconds),
                required("group", &A::group), required("load", &A::load), required("waits", &A::waits),
                required("statements", &A::statements));
CALDERIX_RECORD(calderix::postgres::rds::PiStatementText, "PiStatementText", false, required("status", &A::status),
                optional("text", &A::text));
CALDERIX_RECORD(calderix::postgres::rds::PiTopSqlArgs, "PiTopSqlArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("resourceId", &A::resource_id),
                required("group", &A::group), required("startMs", &A::start_ms), required("endMs", &A::end_ms));
CALDERIX_RECORD(calderix::postgres::rds::PiStatementTextArgs, "PiStatementTextArgs", false,
                required("profile", &A::profile), required("region", &A::region),
                required("resourceId", &A::resource_id), required("statementId", &A::statement_id));
