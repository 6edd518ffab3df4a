/*
 * Lists the PostgreSQL databases of one profile and region that can be connected to. The listing
 * trims its input, loads the configuration, checks the region this yields and then reads the
 * instances, followed by the clusters, into one list. Each element goes through a converter that
 * gives a complete target or drops the element, so an unusable database does not fail the listing.
 * The list is sorted once, after both calls have succeeded.
 */
#include "postgres/rds/rds_targets.hpp"

#include <algorithm>
#include <limits>

#include "aws/client.hpp"
#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_fields.hpp"
#include "core/text/white_space.hpp"
#include "postgres/rds/rds_answer.hpp"
#include "postgres/rds/rds_texts.hpp"

namespace calderix::postgres::rds {

namespace {

std::optional<std::int32_t> target_port(std::optional<std::int64_t> port) {
  // The range test comes before the cast, so the narrowing cannot change the value: 5432 stays
  // 5432, while 0, negative numbers and anything above 2,147,483,647 give none.
  if (!port || *port <= 0 || *port > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(*port);
}

std::optional<std::string> secret_arn_of(const Json& node) {
  const Json* secret = json::member(node, "MasterUserSecret");
  return secret ? json::text(*secret, "SecretArn") : std::nullopt;
}

// Every page of a Marker-paged describe call, each element of `list`/`item` handed to `take`.
// A Marker that repeats the previous one ends the listing instead of asking forever.
template <class Take>
Task<void> describe_all(const aws::ServiceClient& client, const char* operation, const char* list, const char* item,
                        Take take) {
  // Unset for the first request, which therefore carries no Marker, and unequal to the first
  // Marker received, so the repeat test cannot end the listing after one page.
  std::optional<std::string> marker;
  for (;;) {
    Json params = Json::object();
    if (marker) params["Marker"] = *marker;
    Json page = co_await client.call(operation, std::move(params));
    // Entries are handed over before the Marker is examined, so those of the last page are
    // included.
    for (const Json* entry : wrapped_entries(page, list, item)) take(*entry);
    auto next = non_empty_text(page, "Marker");
    if (!next || next == marker) co_return;
    marker = std::move(next);
  }
}

}  // namespace

std::optional<RdsTarget> instance_to_target(const Json& instance) {
  // A missing Engine also differs from "postgres", so such an element is dropped.
  if (json::text(instance, "Engine") != "postgres") return std::nullopt;
  // A null value counts as no cluster. An instance with a real one is skipped, or it would appear
  // beside its own cluster.
  if (const Json* cluster = json::member(instance, "DBClusterIdentifier"); cluster && !cluster->is_null()) {
    return std::nullopt;  // listed through its cluster
  }
  auto identifier = non_empty_text(instance, "DBInstanceIdentifier");
  auto arn = non_empty_text(instance, "DBInstanceArn");
  const Json* endpoint = json::member(instance, "Endpoint");
  if (!identifier || !arn || !endpoint) return std::nullopt;
  auto address = non_empty_text(*endpoint, "Address");
  auto port = target_port(whole_number(*endpoint, "Port"));
  if (!address || !port) return std::nullopt;
  RdsTarget t;
  // An ARN names the resource type too, so an instance and a cluster with the same identifier
  // still get different ids.
  t.id = *arn;
  t.resource_arn = *arn;
  t.identifier = *identifier;
  t.engine = "postgres";
  t.engine_version = json::text(instance, "EngineVersion");
  t.endpoint = *address;
  t.port = *port;
  // Unlike the address and port, a missing status does not drop the target.
  t.status = json::text(instance, "DBInstanceStatus").value_or("unknown");
  t.kind = RdsTargetKind::Instance;
  t.master_user_secret_arn = secret_arn_of(instance);
  return t;
}

std::optional<RdsTarget> cluster_to_target(const Json& cluster) {
  const auto engine = json::text(cluster, "Engine");
  RdsTargetKind kind;
  // The engine name alone decides the kind: "postgres" on a DB cluster means Multi-AZ, whereas on
  // an instance it means a plain RDS database.
  if (engine == "postgres") kind = RdsTargetKind::MultiAzCluster;
  else if (engine == "aurora-postgresql") kind = RdsTargetKind::AuroraCluster;
  else return std::nullopt;
  auto identifier = non_empty_text(cluster, "DBClusterIdentifier");
  auto arn = non_empty_text(cluster, "DBClusterArn");
  // A cluster element has Port and Endpoint side by side at its top level, while an instance nests
  // Address and Port inside Endpoint.
  auto port = target_port(whole_number(cluster, "Port"));
  auto endpoint = non_empty_text(cluster, "Endpoint");
  if (!identifier || !arn || !port || !endpoint) return std::nullopt;
  RdsTarget t;
  t.id = *arn;
  t.resource_arn = *arn;
  t.identifier = *identifier;
  t.engine = *engine;
  t.engine_version = json::text(cluster, "EngineVersion");
  t.endpoint = *endpoint;
  // Set only when it differs from the main endpoint, so a present reader endpoint is really a
  // second address.
  if (auto reader = non_empty_text(cluster, "ReaderEndpoint"); reader && *reader != *endpoint) t.reader_endpoint = reader;
  t.port = *port;
  t.status = json::text(cluster, "Status").value_or("unknown");
  t.kind = kind;
  t.master_user_secret_arn = secret_arn_of(cluster);
  return t;
}

// With equal identifiers an instance stays ahead of a cluster, because the listing appends
// instances first.
void sort_targets(std::vector<RdsTarget>& targets) {
  // std::string compares its bytes as unsigned char, shorter first on a common prefix.
  std::stable_sort(targets.begin(), targets.end(),
                   [](const RdsTarget& a, const RdsTarget& b) { return a.identifier < b.identifier; });
}

Task<RdsTargetList> list_rds_targets(std::string profile, std::string region, aws::ConfigLoader base) {
  const std::string name(trim_whitespace(profile));
  if (name.empty()) throw UserError(texts::kSelectProfile);
  base.profile = name;
  // An empty region is passed on, not refused; what must not be empty is the region of the loaded
  // configuration.
  base.region = std::string(trim_whitespace(region));
  base.region_from_profile_only = false;
  aws::SdkConfig config = co_await base.load();
  if (config.region.empty()) throw UserError(no_default_region(name));
  // Copied before config is moved into the client, since the list and the error sentence need it
  // afterwards.
  const std::string resolved = config.region;
  // A region that cannot be part of a host name never reaches a request; it fails as an unknown region would.
  if (!aws::is_valid_region_name(resolved)) throw UserError(rds_targets_other_failure(name, resolved));
  aws::ServiceClient client(std::move(config), aws::services::rds);

  RdsTargetList list{name, resolved, {}};
  std::exception_ptr failure;
  try {
    // The lambda appends through a reference to list, which lives in this coroutine's frame and so
    // outlasts the awaited call.
    co_await describe_all(client, "DescribeDBInstances", "DBInstances", "DBInstance", [&](const Json& instance) {
      if (auto t = instance_to_target(instance)) list.targets.push_back(std::move(*t));
    });
    co_await describe_all(client, "DescribeDBClusters", "DBClusters", "DBCluster", [&](const Json& cluster) {
      if (auto t = cluster_to_target(cluster)) list.targets.push_back(std::move(*t));
    });
  } catch (...) {
    failure = std::current_exception();
  }
  // A failure in either call discards the whole list, including instances already gathered, so the
  // caller gets no partial listing.
  if (failure) throw UserError(rds_targets_error_text(name, resolved, failure));
  sort_targets(list.targets);
  co_return list;
}

}  // namespace calderix::postgres::rds
