/*
 * Writes a finished run as one JSON object, using the same column and row builders for the top
 * level and for the entries of `results`.
 */
#include "postgres/query_result.hpp"

#include "core/json/json.hpp"

namespace calderix::postgres {

namespace {

Json columns_json(const std::vector<QueryColumn>& columns) {
  Json out = Json::array();
  for (const auto& c : columns) out.push_back(Json{{"name", c.name}, {"dataType", c.data_type}});
  return out;
}

Json rows_json(const std::vector<QueryRow>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) {
    Json values = Json::array();
    // An SQL null becomes JSON null and so stays distinct from empty text: the row "a", none is
    // written as ["a", null].
    for (const auto& v : row) values.push_back(v ? Json(*v) : Json(nullptr));
    out.push_back(std::move(values));
  }
  return out;
}

}  // namespace

Json query_result_json(const QueryResult& r) {
  Json results = Json::array();
  for (const auto& s : r.results) {
    results.push_back(Json{{"columns", columns_json(s.columns)}, {"rows", rows_json(s.rows)},
                           {"affectedRows", s.affected_rows}});
  }
  // Both shapes are written each time: after a run of exactly one statement `results` is an empty
  // array, otherwise the top-level columns and rows are.
  return Json{{"columns", columns_json(r.columns)}, {"rows", rows_json(r.rows)},
              {"affectedRows", r.affected_rows},   {"elapsedMs", r.elapsed_ms},
              {"truncated", r.truncated},          {"transactionState", r.transaction_state},
              {"results", std::move(results)}};
}

}  // namespace calderix::postgres
