// The ECS workspace's records and the rules its views follow: the rollout follower's verdicts,
// the cluster filter, short forms and the log stream of a task's container.

/** A count as a peer gave it, or null where the peer's number cannot be one (shown as unknown). */
export type Count = number | null;

// No ECS count comes near this (a service runs at most a few thousand tasks).
const MAX_COUNT = 1_000_000;

/** A peer's count kept only when it is a whole number from 0 to MAX_COUNT. */
export function peerCount(n: unknown): Count {
  return typeof n === 'number' && Number.isInteger(n) && n >= 0 && n <= MAX_COUNT ? n : null;
}

/** Whether fewer tasks run than are desired (unknown counts: no). */
export function fewerThanDesired(running: Count, desired: Count): boolean {
  return running !== null && desired !== null && running < desired;
}

/** A count for the page: the number, or "—" when it is unknown. */
export function countText(n: Count): string {
  return n === null ? '—' : String(n);
}

export interface Cluster {
  arn: string;
  name: string;
  status: string;
  runningTasks: Count;
  pendingTasks: Count;
  activeServices: Count;
  registeredInstances: Count;
  containerInsights: string | null;
  capacityProviders: string[];
}

export interface ClusterList {
  region: string;
  clusters: Cluster[];
  truncated: boolean;
}

export interface ServiceSummary {
  arn: string;
  name: string;
  status: string;
  desired: Count;
  running: Count;
  pending: Count;
  launchType: string | null;
  capacityProviders: string[];
  taskDefinition: string | null;
  rolloutState: string | null;
  deployments: number;
}

export interface ServiceList {
  services: ServiceSummary[];
  truncated: boolean;
}

export interface Deployment {
  id: string;
  status: string;
  taskDefinition: string | null;
  desired: Count;
  running: Count;
  pending: Count;
  failed: Count;
  rolloutState: string | null;
  rolloutStateReason: string | null;
  createdAt: number | null;
  updatedAt: number | null;
}

/** The counts of a listed cluster as counts (see peerCount). */
export function saneCluster(c: Cluster): Cluster {
  return { ...c, runningTasks: peerCount(c.runningTasks), pendingTasks: peerCount(c.pendingTasks), activeServices: peerCount(c.activeServices), registeredInstances: peerCount(c.registeredInstances) };
}

/** The counts of a service, and of each deployment of its detail, as counts (see peerCount). */
export function saneService<T extends ServiceSummary | ServiceDetail>(s: T): T {
  const out = { ...s, desired: peerCount(s.desired), running: peerCount(s.running), pending: peerCount(s.pending) };
  if (Array.isArray((s as ServiceDetail).deployments)) {
    (out as ServiceDetail).deployments = (s as ServiceDetail).deployments.map((d) => ({ ...d, desired: peerCount(d.desired), running: peerCount(d.running), pending: peerCount(d.pending), failed: peerCount(d.failed) }));
  }
  return out;
}

export interface ServiceEvent {
  id: string;
  createdAt: number | null;
  message: string;
}

export interface ServiceDetail extends Omit<ServiceSummary, 'deployments'> {
  clusterArn: string | null;
  deployments: Deployment[];
  events: ServiceEvent[];
  loadBalancers: { targetGroupArn: string | null; loadBalancerName: string | null; containerName: string | null; containerPort: number | null }[];
  serviceRegistries: number;
  network: { subnets: string[]; securityGroups: string[]; assignPublicIp: boolean } | null;
  healthCheckGracePeriod: number | null;
  schedulingStrategy: string | null;
  deploymentController: string | null;
  minimumHealthyPercent: number | null;
  maximumPercent: number | null;
  circuitBreaker: boolean;
  circuitBreakerRollback: boolean;
  executeCommandEnabled: boolean;
  createdAt: number | null;
  createdBy: string | null;
  platformVersion: string | null;
  platformFamily: string | null;
}

export interface TaskContainer {
  name: string;
  image: string | null;
  lastStatus: string | null;
  exitCode: number | null;
  reason: string | null;
  healthStatus: string | null;
  privateIp: string | null;
  cpu: string | null;
  memory: string | null;
  ports: string[];
  imageDigest: string | null;
}

export interface Task {
  arn: string;
  id: string;
  lastStatus: string | null;
  desiredStatus: string | null;
  healthStatus: string | null;
  createdAt: number | null;
  startedAt: number | null;
  stoppedAt: number | null;
  stopCode: string | null;
  stoppedReason: string | null;
  availabilityZone: string | null;
  privateIp: string | null;
  taskDefinitionArn: string | null;
  revision: number | null;
  launchType: string | null;
  capacityProvider: string | null;
  platformVersion: string | null;
  group: string | null;
  startedBy: string | null;
  cpu: string | null;
  memory: string | null;
  containers: TaskContainer[];
  attachments: { id: string; kind: string; status: string | null; details: { name: string; value: string }[] }[];
}

export interface ContainerDefinition {
  name: string;
  image: string | null;
  essential: boolean;
  healthCheck: boolean;
  memoryReservation: number | null;
  dependsOn: string[];
  portMappings: { containerPort: number | null; hostPort: number | null; protocol: string | null; name: string | null; appProtocol: string | null }[];
  logOptions: { name: string; value: string }[];
  environmentFiles: number;
  awslogs: { group: string; region: string | null; streamPrefix: string | null } | null;
  environment: { name: string; value: string }[];
  secrets: { name: string; value: string }[];
  logDriver: string | null;
  cpu: number;
  memory: number | null;
}

export interface TaskDefinition {
  arn: string;
  family: string;
  revision: number;
  status: string | null;
  cpu: string | null;
  memory: string | null;
  networkMode: string | null;
  compatibilities: string[];
  taskRoleArn: string | null;
  executionRoleArn: string | null;
  registeredAt: number | null;
  operatingSystem: string | null;
  cpuArchitecture: string | null;
  containers: ContainerDefinition[];
}

export interface MetricSeries {
  id: string;
  label: string;
  unit: string;
  points: { t: number; v: number | null }[];
}

export interface ServiceMetrics {
  periodSeconds: number;
  start: number;
  end: number;
  series: MetricSeries[];
}

/** Timer constants of the workspace; tests scale them down through window.__calderixTimers.ecs. */
export const ecsTimers = {
  followIntervalMs: 5000,
  followLimitMs: 15 * 60 * 1000,
};
const injected = (globalThis as { __calderixTimers?: { ecs?: Partial<typeof ecsTimers> } }).__calderixTimers?.ecs;
if (injected) Object.assign(ecsTimers, injected);

export function primaryDeployment(detail: Pick<ServiceDetail, 'deployments'> | null): Deployment | null {
  return detail?.deployments.find((d) => d.status === 'PRIMARY') ?? null;
}

export type FollowVerdict = { kind: 'following' } | { kind: 'ended'; state: string } | { kind: 'timeout' };

/** What one describe during a rollout says: keep following, the rollout ended, or time is up. */
export function followVerdict(detail: Pick<ServiceDetail, 'deployments'>, elapsedMs: number, limitMs = ecsTimers.followLimitMs): FollowVerdict {
  const state = primaryDeployment(detail)?.rolloutState;
  if (state && state !== 'IN_PROGRESS') return { kind: 'ended', state };
  if (elapsedMs >= limitMs) return { kind: 'timeout' };
  return { kind: 'following' };
}

/** A cluster stays when its name, or a loaded service's name, holds the text (ignoring case). */
export function filterClusters(clusters: readonly Cluster[], services: ReadonlyMap<string, ServiceSummary[]>, text: string): Cluster[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...clusters];
  return clusters.filter((c) => c.name.toLowerCase().includes(needle) || (services.get(c.arn) ?? []).some((s) => s.name.toLowerCase().includes(needle)));
}

/** The services shown under a cluster: all when the cluster's name matches, else those that match. */
export function servicesShown(cluster: Cluster, services: readonly ServiceSummary[], text: string): ServiceSummary[] {
  const needle = text.trim().toLowerCase();
  if (!needle || cluster.name.toLowerCase().includes(needle)) return [...services];
  return services.filter((s) => s.name.toLowerCase().includes(needle));
}

/** "family:revision" of a task-definition ARN, "—" when there is none. */
export function shortTaskDefinition(arn: string | null | undefined): string {
  if (!arn) return '—';
  return arn.slice(arn.lastIndexOf('/') + 1);
}

/** The family of a task-definition ARN or short form. */
export function familyOf(arn: string | null | undefined): string {
  const short = shortTaskDefinition(arn);
  return short.split(':')[0];
}

/** The containers whose logs the task panel can read: those with an awslogs configuration. */
export function logContainers(definition: TaskDefinition | null): ContainerDefinition[] {
  return (definition?.containers ?? []).filter((c) => c.awslogs !== null);
}

/** The default container of the Logs tab: the first essential awslogs container, else the first. */
export function defaultLogContainer(definition: TaskDefinition | null): ContainerDefinition | null {
  const list = logContainers(definition);
  return list.find((c) => c.essential) ?? list[0] ?? null;
}

/** "Exit code 137 (SIGKILL)" and the like; null for a zero or missing exit code. */
export function exitCodeText(code: number | null): string | null {
  if (code === null || code === 0) return null;
  return `Exit code ${code}${code === 137 ? ' (SIGKILL)' : code === 143 ? ' (SIGTERM)' : ''}`;
}

/** True while a task still runs (neither its last nor its desired status is STOPPED). */
export function taskRunning(task: Pick<Task, 'lastStatus' | 'desiredStatus' | 'stoppedAt'>): boolean {
  return task.stoppedAt === null && task.lastStatus !== 'STOPPED' && task.desiredStatus !== 'STOPPED';
}

/** The task list's Exit column: the first non-zero exit code of its containers, else the first one. */
export function taskExitCode(task: Pick<Task, 'containers'>): string {
  const codes = task.containers.map((c) => c.exitCode).filter((c): c is number => c !== null && c !== undefined);
  const failed = codes.find((c) => c !== 0);
  const code = failed ?? codes[0];
  return code === undefined ? '—' : String(code);
}

export type TaskColumn =
  | 'task'
  | 'lastStatus'
  | 'startedBy'
  | 'revision'
  | 'taskDefinition'
  | 'health'
  | 'started'
  | 'uptime'
  | 'stopped'
  | 'exit'
  | 'stopCode'
  | 'stoppedReason'
  | 'ranFor'
  | 'zone'
  | 'privateIp'
  | 'size';

/** The columns of the task list: running tasks show health and uptime, stopped ones how they ended. */
export function taskColumns(status: 'RUNNING' | 'STOPPED', wholeCluster: boolean): TaskColumn[] {
  const definition: TaskColumn = wholeCluster ? 'taskDefinition' : 'revision';
  const starter: TaskColumn[] = wholeCluster ? ['startedBy'] : [];
  if (status === 'RUNNING') return ['task', 'lastStatus', ...starter, definition, 'health', 'started', 'uptime', 'zone', 'privateIp', 'size'];
  return ['task', ...starter, 'stopped', 'exit', 'stopCode', 'stoppedReason', 'ranFor', definition, 'zone', 'privateIp', 'size'];
}

/**
 * How many services a cluster shows: the listed services once they are loaded (an emulator or a
 * fresh cluster can report a stale counter), the cluster's own counter before that.
 */
export function clusterServiceCount(cluster: Pick<Cluster, 'activeServices'>, listed: ServiceList | null | undefined): Count {
  return listed ? listed.services.length : cluster.activeServices;
}

/** Something read from ECS: its last answer, whether a read is running, and why the last one failed. */
export type LoadState<T> = { value: T | null; loading: boolean; error: string | null };
export const idle = <T,>(): LoadState<T> => ({ value: null, loading: false, error: null });

export type TaskStatus = 'RUNNING' | 'STOPPED';
export type TaskListing = { tasks: Task[]; truncated: boolean };
export type ServiceTab = 'overview' | 'tasks' | 'events' | 'taskDefinition' | 'network';
export type ClusterTab = 'services' | 'tasks';

/** An ECS open request: "{cluster}", "service|{cluster}|{service}" or "task|{status}|{cluster}|{service}|{task}". */
export type OpenTarget =
  | { kind: 'cluster'; cluster: string }
  | { kind: 'service'; cluster: string; service: string }
  | { kind: 'task'; cluster: string; service: string; status: TaskStatus; task: string };

export function parseOpenTarget(id: string): OpenTarget {
  const parts = id.split('|');
  const kind = parts.length === 1 ? 'cluster' : parts[0];
  if (kind === 'cluster') return { kind: 'cluster', cluster: id };
  if (kind === 'service') return { kind: 'service', cluster: parts[1], service: parts[2] };
  // Another kind names its cluster and service where a task request does, and opens the service.
  if (kind !== 'task') return { kind: 'service', cluster: parts[2], service: parts[3] };
  return { kind: 'task', cluster: parts[2], service: parts[3], status: parts[1] === 'STOPPED' ? 'STOPPED' : 'RUNNING', task: parts[4] };
}
