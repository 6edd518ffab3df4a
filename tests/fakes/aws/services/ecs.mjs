// ECS for the fake AWS endpoint (server.mjs), over JSON 1.1, on the per-region world of
// ecs_world.mjs. UpdateService starts a new PRIMARY deployment that rolls out over
// `settleAfter` further DescribeServices calls naming the service, to COMPLETED or to the
// service's scripted outcome (api in eu-west-1 fails). RegisterTaskDefinition adds the next
// revision of the document's family; the request log keeps the bytes it came with.
//
// Keys (access key id -> secret), added to the server's known keys:
//   AKIDFAKEECS / fake-secret-key     everything allowed
//   AKIDDENIEDECS / fake-secret-key   reads allowed; UpdateService and RegisterTaskDefinition
//                                     refused with AccessDeniedException
import { networkWorld } from './network_world.mjs';
import { ACCOUNT, BASE, arn, regionWorld } from './ecs_world.mjs';

const JSON_HEADERS = { 'content-type': 'application/x-amz-json-1.1' };
const DENIED = new Set(['AKIDDENIEDECS']);
const WRITES = new Set(['UpdateService', 'RegisterTaskDefinition']);

const ok = (doc) => ({ status: 200, headers: JSON_HEADERS, body: JSON.stringify(doc) });
const fail = (code, message, status = 400) => ({
  status,
  headers: { ...JSON_HEADERS, 'x-amzn-errortype': code },
  body: JSON.stringify({ __type: code, message }),
});

const lastPart = (text) => String(text).split('/').pop();

// Strips the world's bookkeeping from a record before it is answered.
function visible(record, hidden) {
  const out = {};
  for (const [k, v] of Object.entries(record)) if (!hidden.includes(k) && v !== undefined) out[k] = v;
  return out;
}

// One page of `items` from the offset in `token`.
function page(items, maxResults, token, max = 100) {
  const size = Math.min(Number(maxResults ?? max) || max, max);
  const start = token ? Number(token) : 0;
  const slice = items.slice(start, start + size);
  const next = start + size < items.length ? String(start + size) : undefined;
  return { slice, next };
}

export function createEcsService({ settleAfter = 2 } = {}) {
  const regions = new Map();
  const world = (region) => {
    if (!regions.has(region)) regions.set(region, { ...regionWorld(region), region, next: 1 });
    return regions.get(region);
  };

  const findCluster = (w, ref) => {
    const name = lastPart(ref ?? 'default');
    return w.clusters.find((c) => c.clusterName === name || c.clusterArn === ref);
  };
  const findService = (c, ref) => c.services.find((s) => s.serviceName === lastPart(ref) || s.serviceArn === ref);
  const findTaskDefinition = (w, ref) => {
    const text = lastPart(ref ?? '');
    const [family, revision] = text.split(':');
    const revisions = w.taskDefinitions.filter((t) => t.family === family && t.status === 'ACTIVE');
    if (revision) return revisions.find((t) => t.revision === Number(revision));
    return revisions.sort((a, b) => b.revision - a.revision)[0];
  };

  // A rollout in progress moves one step on each time its service is described.
  const advance = (w, s) => {
    const primary = s.deployments.find((d) => d.status === 'PRIMARY');
    if (!primary || primary.rolloutState !== 'IN_PROGRESS' || primary.remaining === undefined) return;
    primary.remaining -= 1;
    if (primary.remaining > 0) return;
    delete primary.remaining;
    primary.updatedAt = BASE + 600;
    primary.pendingCount = 0;
    if (s.rolloutOutcome === 'FAILED') {
      primary.rolloutState = 'FAILED';
      primary.rolloutStateReason = 'ECS deployment circuit breaker: tasks failed to start.';
      primary.failedTasks = 3;
      primary.runningCount = 0;
      s.events.unshift({ id: `${s.serviceName}-fail-${w.next++}`, createdAt: BASE + 600, message: `(service ${s.serviceName}) deployment ${primary.id} deployment failed: tasks failed to start.` });
    } else {
      primary.rolloutState = 'COMPLETED';
      primary.rolloutStateReason = `ECS deployment ${primary.id} completed.`;
      primary.runningCount = primary.desiredCount;
      s.deployments = [primary];
      s.events.unshift({ id: `${s.serviceName}-done-${w.next++}`, createdAt: BASE + 600, message: `(service ${s.serviceName}) has reached a steady state.` });
    }
  };

  const serviceView = (s) => visible(s, ['rolloutOutcome']);
  const deploymentsView = (s) => s.deployments.map((d) => visible(d, ['remaining']));

  const handlers = {
    ListClusters(w, p) {
      const { slice, next } = page(w.clusters.map((c) => c.clusterArn), p.maxResults, p.nextToken);
      return ok({ clusterArns: slice, nextToken: next });
    },
    DescribeClusters(w, p) {
      const refs = p.clusters ?? [];
      if (refs.length > 100) return fail('InvalidParameterException', 'At most 100 clusters may be described at once.');
      const withSettings = (p.include ?? []).includes('SETTINGS');
      const clusters = [];
      const failures = [];
      for (const ref of refs) {
        const c = findCluster(w, ref);
        if (!c) { failures.push({ arn: ref, reason: 'MISSING' }); continue; }
        const hidden = ['services', 'tasks', ...(withSettings ? [] : ['settings'])];
        clusters.push(visible(c, hidden));
      }
      return ok({ clusters, failures });
    },
    ListServices(w, p) {
      const c = findCluster(w, p.cluster);
      if (!c) return fail('ClusterNotFoundException', 'Cluster not found.');
      const { slice, next } = page(c.services.map((s) => s.serviceArn), p.maxResults, p.nextToken);
      return ok({ serviceArns: slice, nextToken: next });
    },
    DescribeServices(w, p) {
      const c = findCluster(w, p.cluster);
      if (!c) return fail('ClusterNotFoundException', 'Cluster not found.');
      const refs = p.services ?? [];
      if (refs.length > 10) return fail('InvalidParameterException', 'At most 10 services may be described at once.');
      const services = [];
      const failures = [];
      for (const ref of refs) {
        const s = findService(c, ref);
        if (!s) { failures.push({ arn: ref, reason: 'MISSING' }); continue; }
        advance(w, s);
        services.push({ ...serviceView(s), deployments: deploymentsView(s) });
      }
      return ok({ services, failures });
    },
    UpdateService(w, p) {
      const c = findCluster(w, p.cluster);
      if (!c) return fail('ClusterNotFoundException', 'Cluster not found.');
      const s = findService(c, p.service);
      if (!s) return fail('ServiceNotFoundException', 'Service not found.');
      let td = s.taskDefinition;
      if (p.taskDefinition !== undefined) {
        const found = findTaskDefinition(w, p.taskDefinition);
        if (!found) return fail('ClientException', 'Unable to describe task definition.');
        td = found.taskDefinitionArn;
      }
      for (const d of s.deployments) if (d.status === 'PRIMARY') d.status = 'ACTIVE';
      const id = `ecs-svc/${s.serviceName}-${w.next++}`;
      s.taskDefinition = td;
      s.deployments.unshift({
        id, status: 'PRIMARY', taskDefinition: td, desiredCount: s.desiredCount, pendingCount: s.desiredCount,
        runningCount: 0, failedTasks: 0, createdAt: BASE + 60, updatedAt: BASE + 60, launchType: s.launchType,
        rolloutState: 'IN_PROGRESS', rolloutStateReason: 'ECS deployment in progress.', remaining: settleAfter,
      });
      s.events.unshift({ id: `${s.serviceName}-start-${w.next++}`, createdAt: BASE + 60, message: `(service ${s.serviceName}) has started a deployment ${id}.` });
      return ok({ service: { ...serviceView(s), deployments: deploymentsView(s) } });
    },
    ListTasks(w, p) {
      const c = findCluster(w, p.cluster);
      if (!c) return fail('ClusterNotFoundException', 'Cluster not found.');
      if (p.serviceName !== undefined && !c.services.some((s) => s.serviceName === p.serviceName)) {
        return fail('ServiceNotFoundException', 'Service not found.');
      }
      const status = p.desiredStatus ?? 'RUNNING';
      const arns = c.tasks
        .filter((t) => t.desiredStatus === status && (p.serviceName === undefined || t.serviceName === p.serviceName))
        .map((t) => t.taskArn);
      const { slice, next } = page(arns, p.maxResults, p.nextToken);
      return ok({ taskArns: slice, nextToken: next });
    },
    DescribeTasks(w, p) {
      const c = findCluster(w, p.cluster);
      if (!c) return fail('ClusterNotFoundException', 'Cluster not found.');
      const refs = p.tasks ?? [];
      if (refs.length > 100) return fail('InvalidParameterException', 'At most 100 tasks may be described at once.');
      const tasks = [];
      const failures = [];
      for (const ref of refs) {
        const t = c.tasks.find((x) => x.taskArn === ref || lastPart(x.taskArn) === ref);
        if (t) tasks.push(visible(t, ['serviceName']));
        else failures.push({ arn: ref, reason: 'MISSING' });
      }
      return ok({ tasks, failures });
    },
    ListTaskDefinitions(w, p) {
      const prefix = p.familyPrefix ?? '';
      const arns = w.taskDefinitions
        .filter((t) => t.family.startsWith(prefix) && t.status === (p.status ?? 'ACTIVE'))
        .sort((a, b) => (a.family === b.family ? a.revision - b.revision : a.family < b.family ? -1 : 1))
        .map((t) => t.taskDefinitionArn);
      if (p.sort === 'DESC') arns.reverse();
      const { slice, next } = page(arns, p.maxResults, p.nextToken);
      return ok({ taskDefinitionArns: slice, nextToken: next });
    },
    DescribeTaskDefinition(w, p) {
      const t = findTaskDefinition(w, p.taskDefinition);
      if (!t) return fail('ClientException', 'Unable to describe task definition.');
      const doc = { taskDefinition: t };
      if ((p.include ?? []).includes('TAGS')) doc.tags = w.tags[t.taskDefinitionArn] ?? [];
      return ok(doc);
    },
    RegisterTaskDefinition(w, p) {
      const familyName = p.family;
      if (typeof familyName !== 'string' || !Array.isArray(p.containerDefinitions)) {
        return fail('ClientException', 'Family and container definitions are required.');
      }
      const revision = 1 + Math.max(0, ...w.taskDefinitions.filter((t) => t.family === familyName).map((t) => t.revision));
      const { tags, ...fields } = p;
      const t = {
        ...structuredClone(fields),
        taskDefinitionArn: arn(w.region, `task-definition/${familyName}:${revision}`),
        revision,
        status: 'ACTIVE',
        compatibilities: ['EC2', 'FARGATE'],
        registeredAt: BASE + 30,
        registeredBy: `arn:aws:iam::${ACCOUNT}:user/dev`,
      };
      w.taskDefinitions.push(t);
      if (Array.isArray(tags) && tags.length) w.tags[t.taskDefinitionArn] = tags;
      return ok({ taskDefinition: t, tags: tags ?? [] });
    },
  };

  return {
    keys: [
      ['AKIDFAKEECS', 'fake-secret-key'],
      ['AKIDDENIEDECS', 'fake-secret-key'],
    ],
    handle({ protocol, region, operation, params, accessKeyId }) {
      if (protocol !== 'json') return null;
      const network = networkWorld.answer('ecs', { region, operation, params, accessKeyId });
      if (network) return network;
      const handler = handlers[operation];
      if (!handler) return null;
      if (DENIED.has(accessKeyId) && WRITES.has(operation)) {
        return fail('AccessDeniedException', `User: arn:aws:sts::${ACCOUNT}:assumed-role/AWSReservedSSO_ReadOnly_0a1b/dev is not authorized to perform: ecs:${operation} on resource: * because no identity-based policy allows the ecs:${operation} action`);
      }
      return handler(world(region ?? 'eu-west-1'), params ?? {});
    },
    reset() {
      regions.clear();
    },
  };
}
