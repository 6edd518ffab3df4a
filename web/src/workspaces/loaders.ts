import { invoke } from '../bridge';
import { cloudwatch, dynamodb, ec2, ecs, lambda, loadBalancers, logs, msk, rds, sfn, sqs, valkey, vpc } from '../commands/aws';

/** The first list each workspace loads, through the command layer. */
export const workspaceLoaders: Record<string, (profile: string, region: string, force: boolean) => Promise<unknown>> = {
  alarms: (p, r, f) => cloudwatch.listAlarms(p, r, f),
  cloudwatch: (p, r, f) => cloudwatch.listDashboards(p, r, f),
  logs: (p, r, f) => logs.listGroups(p, r, null, null, f),
  lambda: (p, _r, f) => lambda.listFunctions(p, f),
  ecs: (p, r, f) => ecs.listClusters(p, r, f),
  ec2: (p, r, f) => ec2.listInstances(p, r, f),
  sfn: (p, r, f) => sfn.listStateMachines(p, r, f),
  rds: (p, r, f) => rds.listTargets(p, r.trim(), f),
  dynamodb: (p, r, f) => dynamodb.listTables(p, r, null, f),
  sqs: (p, r, f) => sqs.listQueues(p, r, f),
  msk: (p, r, f) => msk.listClusters(p, r, f),
  valkey: (p, r, f) => valkey.listCaches(p, r, f),
  s3: (p) => invoke('list_aws_profile_buckets', { profile: p }),
  alb: (p, r, f) => loadBalancers.listLoadBalancers(p, r, f),
  vpc: (p, r, f) => vpc.listFlowLogs(p, r, f),
  tunnels: () => invoke('list_tunnels'),
  secrets: () => invoke('secrets_load_registry'),
};

/** Workspaces whose first list needs no AWS profile. */
export const profileFree = new Set(['tunnels', 'secrets']);

/** The rows of a list answer: the answer itself when it is a list, else its first list-valued field. */
export function answerRows(answer: unknown): Record<string, unknown>[] {
  const pick = (v: unknown): unknown[] | null => (Array.isArray(v) ? v : null);
  let list = pick(answer);
  if (!list && answer && typeof answer === 'object') {
    for (const value of Object.values(answer)) {
      list = pick(value);
      if (list) break;
    }
  }
  return (list ?? []).map((item) => (item && typeof item === 'object' && !Array.isArray(item) ? (item as Record<string, unknown>) : { value: item }));
}
