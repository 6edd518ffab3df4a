import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The ECS workspace's commands.

export const ecs = {
  listClusters: (profile: string, region: string, force = false) => cached(['ecs', profile, region], () => invoke('list_ecs_clusters', { profile, region }), force),
  listServices: (profile: string, region: string, cluster: string, force = false) =>
    cached(['ecs-services', profile, region, cluster], () => invoke('list_ecs_services', { profile, region, cluster }), force),
  getService: (profile: string, region: string, cluster: string, service: string) => invoke('get_ecs_service', { profile, region, cluster, service }),
  listTasks: (profile: string, region: string, cluster: string, service: string | null, desiredStatus: string, maxTasks = 100) =>
    invoke('list_ecs_tasks', { profile, region, cluster, service, desiredStatus, maxTasks }),
  getTaskDefinition: (profile: string, region: string, taskDefinition: string) => invoke('get_ecs_task_definition', { profile, region, taskDefinition }),
  getServiceMetrics: (profile: string, region: string, cluster: string, service: string, hours: number) =>
    invoke('get_ecs_service_metrics', { profile, region, cluster, service, hours }),
  getContainerLogs: (profile: string, region: string, logGroup: string, logStream: string, limit = 200, nextToken: string | null = null) =>
    invoke('get_ecs_container_logs', { profile, region, logGroup, logStream, limit, nextToken }),
  getTaskDefinitionDocument: (profile: string, region: string, taskDefinition: string) =>
    invoke('get_ecs_task_definition_document', { profile, region, taskDefinition }),
  listTaskDefinitionRevisions: (profile: string, region: string, family: string) => invoke('list_ecs_task_definition_revisions', { profile, region, family }),
  getNetworkMap: (profile: string, region: string, cluster: string, service: string, rangeMinutes: number) =>
    invoke('get_ecs_network_map', { profile, region, cluster, service, rangeMinutes }),
  registerTaskDefinition: (profile: string, region: string, document: unknown) => invoke('register_ecs_task_definition', { profile, region, document }),
  updateService: (profile: string, region: string, cluster: string, service: string, taskDefinition: string | null) =>
    invoke('update_ecs_service', { profile, region, cluster, service, taskDefinition }),
};

/** The CloudWatch Logs stream of a container of a task: "<prefix>/<container>/<task id>". */
export function ecsLogStreamName(prefix: string, container: string, taskArn: string): string {
  return `${prefix}/${container}/${taskArn.slice(taskArn.lastIndexOf('/') + 1)}`;
}
