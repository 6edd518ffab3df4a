import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The VPC flow logs workspace's commands.

export const vpc = {
  listFlowLogs: (profile: string, region: string, force = false) => cached(['vpc', profile, region], () => invoke('list_vpc_flow_logs', { profile, region }), force),
  listNetworkInterfaces: (profile: string, region: string, vpcId: string, force = false) =>
    cached(['vpc-interfaces', profile, region, vpcId], () => invoke('list_vpc_network_interfaces', { profile, region, vpcId }), force),
  startQuery: (profile: string, region: string, request: unknown) => invoke('start_vpc_flow_query', { profile, region, request }),
  getQueryResults: (profile: string, region: string, queryId: string) => invoke('get_vpc_flow_query_results', { profile, region, queryId }),
  stopQuery: (profile: string, region: string, queryId: string) => invoke('stop_vpc_flow_query', { profile, region, queryId }),
};
