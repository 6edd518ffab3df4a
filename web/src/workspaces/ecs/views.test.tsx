import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { pressKey, sizeLists } from '../../testing/listSizes';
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

describe('the services table of a cluster with 50,000 services', () => {
  const COUNT = 50_000;
  let unsize = () => {};
  // A 300-pixel view of 29-pixel rows: about ten rows in view.
  beforeEach(() => {
    unsize = sizeLists(300, 29);
  });
  afterEach(() => unsize());

  const name = (i: number) => `svc-${String(i).padStart(5, '0')}`;
  async function openCluster() {
    const transport = new RecordingTransport((cmd, args) => {
      if (cmd === 'list_ecs_clusters') return { region: 'eu-west-1', clusters: [{ ...cluster, activeServices: COUNT }], truncated: false };
      if (cmd === 'list_ecs_services') return { services: Array.from({ length: COUNT }, (_, i) => summary(name(i))), truncated: false };
      if (cmd === 'get_ecs_service') return detail(args.service.split('/').pop());
      if (cmd === 'list_ecs_tasks') return { tasks: [], truncated: false };
      return null;
    });
    useTransport(transport);
    const host = await render(<EcsWorkspace id="ecs" profile="ecs-services" region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={null} />);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const list = () => host.querySelector<HTMLElement>('[role="listbox"][aria-label="Services"]')!;
    const rows = () => [...list().querySelectorAll<HTMLElement>('[data-ecs-service]')];
    return { host, list, rows, press: pressKey, transport };
  }

  it('draws only the rows in view under its column heads, and is one Tab stop with no control in a row', async () => {
    const { host, list, rows } = await openCluster();
    const panel = host.querySelector<HTMLElement>('[role="tabpanel"][aria-label="Services"]')!;
    // Drawing every service took over 400,000 nodes, a button a row.
    expect(panel.querySelectorAll('*').length).toBeLessThan(1_000);
    const stops = [...panel.querySelectorAll<HTMLElement>('button, a[href], input, [tabindex="0"]')];
    expect(stops.map((e) => e.getAttribute('data-ecs-service'))).toEqual([name(0)]);
    const drawn = rows();
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThanOrEqual(40);
    expect(drawn[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect([...drawn[0].children].map((c) => c.textContent)).toEqual([name(0), '', '1/1', '0', 'FARGATE', `${name(0)}:1`]);
    const heads = list().closest('.virtual-list')!.querySelectorAll('.column-list__th');
    expect([...heads].map((h) => h.textContent)).toEqual(['Service', 'State', 'Running', 'Pending', 'Placement', 'Task definition']);
  });

  it.each([
    ['ArrowDown', 1],
    ['End', COUNT - 1],
  ])('moves the cursor with %s, keeps its row drawn and focused, and Enter opens that service', async (key, at) => {
    const { rows, press, transport } = await openCluster();
    await act(async () => rows()[0].focus());
    await press(key);
    const focused = document.activeElement as HTMLElement;
    expect(focused.getAttribute('data-ecs-service')).toBe(name(at));
    expect(rows().length).toBeLessThanOrEqual(41);
    await press('Enter');
    expect(transport.calls.filter((c) => c.cmd === 'get_ecs_service').map((c) => (c.args as { service: string }).service.split('/').pop())).toEqual([name(at)]);
  });
});
