// The VPC commands as the pages call them: each reads its arguments record and runs the command
// of flow_commands.hpp, interface_inventory.hpp or network_map.hpp.
#include "dispatch/module.hpp"
#include "vpc/flow_commands.hpp"
#include "vpc/interface_inventory.hpp"
#include "vpc/network_map.hpp"

namespace calderix::vpc {
namespace {

using dispatch::CommandContext;

// The member names of these argument structs are internal; the keys a caller sends are the quoted
// ones in the records below, so the two can differ, as vpc_id and "vpcId" do.
struct VpcRegionArgs {
  std::string profile;
  std::string region;
};

struct VpcInterfacesArgs {
  std::string profile;
  std::string region;
  std::string vpc_id;
};

struct VpcStartArgs {
  std::string profile;
  std::string region;
  VpcFlowQueryRequest request;
};

struct VpcQueryArgs {
  std::string profile;
  std::string region;
  std::string query_id;
};

struct VpcMapArgs {
  std::string profile;
  std::string region;
  std::string cluster;
  std::string service;
  std::uint32_t range_minutes = 0;
};

}  // namespace
}  // namespace calderix::vpc

// The records stand at global scope, so each type is written with its full namespace. The argument
// structs can be named that way too, because members of an unnamed namespace are visible in the
// namespace around it.
CALDERIX_RECORD(calderix::vpc::VpcFlowFilters, "VpcFlowFilters", true, optional("action", &A::action),
                optional("port", &A::port), optional("address", &A::address),
                optional("interfaceId", &A::interface_id));

CALDERIX_RECORD(calderix::vpc::VpcFlowQueryRequest, "VpcFlowQueryRequest", true, required("flowLogId", &A::flow_log_id),
                required("kind", &A::kind), required("rangeMinutes", &A::range_minutes),
                optional("filters", &A::filters), optional("limit", &A::limit));

CALDERIX_RECORD(calderix::vpc::VpcRegionArgs, "VpcRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));

CALDERIX_RECORD(calderix::vpc::VpcInterfacesArgs, "VpcInterfacesArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("vpcId", &A::vpc_id));

// The "request" key holds a nested object, described by the VpcFlowQueryRequest record above.
CALDERIX_RECORD(calderix::vpc::VpcStartArgs, "VpcStartArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("request", &A::request));

CALDERIX_RECORD(calderix::vpc::VpcQueryArgs, "VpcQueryArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("queryId", &A::query_id));

CALDERIX_RECORD(calderix::vpc::VpcMapArgs, "VpcMapArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("cluster", &A::cluster), required("service", &A::service),
                required("rangeMinutes", &A::range_minutes));

namespace calderix::vpc {
namespace {

Task<Json> flow_logs(const VpcRegionArgs& a, CommandContext&) { return list_vpc_flow_logs(a.profile, a.region); }

// The AccountIndex is taken from the command context instead of being built per call; network_map
// asks the context for the same type.
Task<Json> interfaces(const VpcInterfacesArgs& a, CommandContext& ctx) {
  return list_vpc_network_interfaces(a.profile, a.region, a.vpc_id, ctx.state<AccountIndex>());
}

Task<Json> start_query(const VpcStartArgs& a, CommandContext&) {
  return start_vpc_flow_query(a.profile, a.region, a.request);
}

Task<Json> query_results(const VpcQueryArgs& a, CommandContext&) {
  return get_vpc_flow_query_results(a.profile, a.region, a.query_id);
}

Task<Json> stop_query(const VpcQueryArgs& a, CommandContext&) {
  return stop_vpc_flow_query(a.profile, a.region, a.query_id);
}

// MapRequest is filled by position, and cluster and service are both strings, so swapping them
// would still compile. The strings and the request are passed by value, so the returned task does
// not depend on the arguments record; the AccountIndex goes by reference and must outlive the
// task. Timers and configuration loader keep their defaults.
Task<Json> network_map(const VpcMapArgs& a, CommandContext& ctx) {
  return get_ecs_network_map(a.profile, a.region, MapRequest{a.cluster, a.service, a.range_minutes},
                             ctx.state<AccountIndex>());
}

}  // namespace

// The quoted names are what the pages call, so changing one breaks its callers, while the handler
// functions are local to this file and can be renamed freely.
void register_module(dispatch::Module& module) {
  module.add("list_vpc_flow_logs", &flow_logs);
  module.add("list_vpc_network_interfaces", &interfaces);
  module.add("start_vpc_flow_query", &start_query);
  module.add("get_vpc_flow_query_results", &query_results);
  module.add("stop_vpc_flow_query", &stop_query);
  module.add("get_ecs_network_map", &network_map);
}

}  // namespace calderix::vpc
