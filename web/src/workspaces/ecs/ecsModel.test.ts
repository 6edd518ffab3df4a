import { describe, expect, it } from 'vitest';
import { serviceLabel } from './format';
import { m } from './messages';
import { clusterServiceCount, countText, fewerThanDesired, peerCount, saneCluster, saneService, type ServiceDetail, defaultLogContainer, exitCodeText, filterClusters, taskColumns, taskExitCode, followVerdict, servicesShown, shortTaskDefinition, type Cluster, type ServiceSummary, type TaskDefinition } from './ecsModel';

const deployment = (status: string, rolloutState: string | null) => ({ id: 'd', status, rolloutState, taskDefinition: null, desired: 1, running: 1, pending: 0, failed: 0, rolloutStateReason: null, createdAt: null, updatedAt: null });

describe('followVerdict', () => {
  it.each([
    [[deployment('PRIMARY', 'IN_PROGRESS')], 1000, { kind: 'following' }],
    [[deployment('ACTIVE', 'COMPLETED'), deployment('PRIMARY', 'COMPLETED')], 1000, { kind: 'ended', state: 'COMPLETED' }],
    [[deployment('PRIMARY', 'FAILED')], 1000, { kind: 'ended', state: 'FAILED' }],
    [[deployment('primary', 'FAILED')], 1000, { kind: 'following' }],
    [[deployment('PRIMARY', null)], 1000, { kind: 'following' }],
    [[deployment('PRIMARY', 'IN_PROGRESS')], 15 * 60 * 1000, { kind: 'timeout' }],
  ])('%#', (deployments, elapsed, verdict) => {
    expect(followVerdict({ deployments }, elapsed)).toEqual(verdict);
  });
});

const cluster = (name: string): Cluster => ({ arn: `arn/${name}`, name, status: 'ACTIVE', runningTasks: 0, pendingTasks: 0, activeServices: 0, registeredInstances: 0, containerInsights: null, capacityProviders: [] });
const service = (name: string) => ({ name }) as ServiceSummary;

describe('cluster filter', () => {
  it('keeps a cluster by its name or a loaded service', () => {
    const services = new Map([['arn/prod', [service('web'), service('api')]]]);
    const clusters = [cluster('prod'), cluster('staging')];
    expect(filterClusters(clusters, services, 'WEB').map((c) => c.name)).toEqual(['prod']);
    expect(filterClusters(clusters, services, 'stag').map((c) => c.name)).toEqual(['staging']);
    expect(servicesShown(clusters[0], services.get('arn/prod')!, 'web').map((s) => s.name)).toEqual(['web']);
    expect(servicesShown(clusters[0], services.get('arn/prod')!, 'pro').map((s) => s.name)).toEqual(['web', 'api']);
  });
});

describe('short forms', () => {
  it.each([
    ['arn:aws:ecs:eu-west-1:1:task-definition/web:5', 'web:5'],
    [null, '—'],
  ])('%s', (arn, short) => expect(shortTaskDefinition(arn)).toBe(short));

  it.each([
    [137, 'Exit code 137 (SIGKILL)'],
    [143, 'Exit code 143 (SIGTERM)'],
    [1, 'Exit code 1'],
    [0, null],
    [null, null],
  ])('exit %s', (code, text) => expect(exitCodeText(code)).toBe(text));

  it('picks the first essential awslogs container', () => {
    const c = (name: string, essential: boolean, logs: boolean) => ({ name, essential, awslogs: logs ? { group: 'g', region: null, streamPrefix: 'ecs' } : null }) as TaskDefinition['containers'][number];
    const def = { containers: [c('plain', true, false), c('side', false, true), c('web', true, true)] } as TaskDefinition;
    expect(defaultLogContainer(def)?.name).toBe('web');
  });
});

describe('task list', () => {
  const containers = (...codes: (number | null)[]) => ({ containers: codes.map((exitCode) => ({ exitCode })) }) as never;
  it.each([
    [[0, 137, 1], '137'],
    [[0, 0], '0'],
    [[null, 2], '2'],
    [[null], '—'],
    [[], '—'],
  ])('exit column of %j', (codes, text) => expect(taskExitCode(containers(...codes))).toBe(text));

  it('running tasks show health and uptime, stopped ones how they ended', () => {
    expect(taskColumns('RUNNING', false)).toEqual(['task', 'lastStatus', 'revision', 'health', 'started', 'uptime', 'zone', 'privateIp', 'size']);
    expect(taskColumns('STOPPED', true)).toEqual(['task', 'startedBy', 'stopped', 'exit', 'stopCode', 'stoppedReason', 'ranFor', 'taskDefinition', 'zone', 'privateIp', 'size']);
  });

  it('counts services from the list once it is loaded', () => {
    const listed = { services: [service('api')], truncated: false };
    expect(clusterServiceCount({ activeServices: 0 }, listed)).toBe(1);
    expect(clusterServiceCount({ activeServices: 4 }, null)).toBe(4);
  });
});

describe('counts from a peer', () => {
  // A peer (an emulator, a proxy, a broken answer) can send any number: only whole counts from 0
  // up to a million are shown; anything else is unknown ("—"), never shown as it came.
  it.each([
    [3, 3],
    [0, 0],
    [1_000_000, 1_000_000],
    [-6, null],
    [2.5, null],
    [1e12, null],
    [Number.NaN, null],
    ['4', null],
    [null, null],
  ])('%j counts as %j', (given, count) => {
    expect(peerCount(given)).toBe(count);
    expect(countText(peerCount(given))).toBe(count === null ? '—' : String(count));
  });

  it('are made counts for a cluster, a service and its deployments before any view shows them', () => {
    const service = saneService({ ...({} as ServiceDetail), desired: 2, running: -1, pending: -6, deployments: [{ ...deployment('PRIMARY', null), failed: -3, running: 2 }] });
    expect([service.desired, service.running, service.pending]).toEqual([2, null, null]);
    expect([service.deployments[0].running, service.deployments[0].failed]).toEqual([2, null]);
    const cluster = saneCluster({ ...({} as Cluster), runningTasks: 4, pendingTasks: -6, activeServices: 1e9, registeredInstances: 0 });
    expect(m.clusterLine(cluster)).toBe('— svc · 4 running · — pending');
    expect(m.runningTitle(1, 2, peerCount(-6))).toBe('1 running of 2 desired, — pending');
    expect(fewerThanDesired(null, 2)).toBe(false);
    expect(serviceLabel({ status: 'ACTIVE', runningCount: null, desiredCount: 2 })).toBe('Active');
  });
});
