import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import EcsWorkspace from './EcsWorkspace';

afterEach(cleanup);
beforeEach(() => window.localStorage.clear());

const arn = (kind: string, name: string) => `arn:aws:ecs:eu-west-1:123456789012:${kind}/${name}`;
const cluster = { arn: arn('cluster', 'prod'), name: 'prod', status: 'ACTIVE', runningTasks: 2, pendingTasks: 0, activeServices: 2, registeredInstances: 0, containerInsights: 'enabled', capacityProviders: [] };
const summary = (name: string) => ({
  arn: arn('service', `prod/${name}`), name, status: 'ACTIVE', desired: 1, running: 1, pending: 0, launchType: 'FARGATE', capacityProviders: [],
  taskDefinition: arn('task-definition', `${name}:1`), rolloutState: 'COMPLETED', deployments: 1,
});
const detail = (name: string) => ({
  ...summary(name), clusterArn: cluster.arn, deployments: [], events: [], loadBalancers: [], serviceRegistries: 0, network: null, healthCheckGracePeriod: null,
  schedulingStrategy: 'REPLICA', deploymentController: 'ECS', minimumHealthyPercent: 100, maximumPercent: 200, circuitBreaker: false, circuitBreakerRollback: false,
  executeCommandEnabled: false, createdAt: null, createdBy: null, platformVersion: null, platformFamily: null,
});
const metrics = (cpu: number) => ({ periodSeconds: 60, start: 0, end: 3_600_000, series: [{ id: 'cpu', label: 'cpu', points: [{ t: 60_000, v: cpu }] }] });

describe('the overview of another service', () => {
  it('shows none of the last service\'s utilization while its own is read', async () => {
    const held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd === 'list_ecs_clusters') return { region: 'eu-west-1', clusters: [cluster], truncated: false };
        if (cmd === 'list_ecs_services') return { services: [summary('api'), summary('web')], truncated: false };
        if (cmd === 'get_ecs_service') return detail(args.service.endsWith('/api') ? 'api' : 'web');
        if (cmd === 'list_ecs_tasks') return { tasks: [], truncated: false };
        if (cmd === 'get_ecs_service_metrics') return args.service === 'api' ? metrics(87) : held.hold('web', metrics(3));
        return null;
      }),
    );
    const contexts: string[] = [];
    const host = await render(<EcsWorkspace id="ecs" profile="ecs-overview" region="eu-west-1" leftCollapsed={false} onContextChange={(c) => c && contexts.push(c.resource)} open={null} />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    const open = async (name: string) => {
      const row = [...host.querySelectorAll('.ecs__service')].find((e) => e.querySelector('.ecs__name')?.textContent === name)?.closest('[role="treeitem"]') as HTMLElement;
      expect(row, `tree row ${name}`).toBeTruthy();
      await act(async () => row.click());
      await settle();
    };
    await settle();
    await open('api');
    const cpu = () => host.querySelector('[aria-label="CPU utilization"] .ecs__chart-head')?.textContent ?? '';
    expect(cpu()).toContain('87.0%');

    await open('web');
    expect(contexts.at(-1)).toBe('prod / web');
    expect(cpu()).not.toContain('87.0%');
    expect(host.textContent).toContain('Loading service metrics…');

    await held.release('web');
    expect(cpu()).toContain('3.0%');
  });
});
