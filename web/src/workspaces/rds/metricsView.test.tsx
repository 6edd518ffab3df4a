import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import MetricsView from './MetricsView';
import type { InstanceDetails } from './metricsModel';

// A plain list box in place of the kit's, so the test can choose a scope.
vi.mock('../../kit', async (actual) => ({
  ...(await actual<typeof import('../../kit')>()),
  Select: (await import('../../testing/plainSelect')).PlainSelect,
}));

afterEach(cleanup);
beforeEach(() => window.localStorage.clear());

const instance = (identifier: string, role: string) => ({ identifier, role, performanceInsights: false, resourceId: null, readReplica: false });
const details: InstanceDetails = { serverless: false, instances: [instance('orders-1', 'writer'), instance('orders-2', 'reader')] };

describe('the metrics of another instance of the cluster', () => {
  it('show none of the last instance\'s values while they are read', async () => {
    const held = heldAnswers();
    useTransport(new RecordingTransport((cmd, args) => {
        if (cmd !== 'rds_metrics_get') return null;
        const { identifier, metrics, startMs } = args.request as { identifier: string; metrics: string[]; startMs: number };
        const answer = { periodSeconds: 60, series: metrics.map((metric) => ({ metric, points: [{ t: startMs, v: identifier === 'orders-1' ? 87 : 3 }] })) };
        return identifier === 'orders-2' ? held.hold('orders-2', answer) : answer;
      }));
    const host = await render(
      <MetricsView profile="rds-scope" region="eu-west-1" target={{ identifier: 'orders', kind: 'auroraCluster' }} targetKey="rds-scope/orders"
        details={details} detailsError={null} active variant="full" />,
    );
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await settle();
    const cpu = () => host.querySelector('[data-metric="CPUUtilization"] .rds-metrics__value')?.textContent;
    expect(cpu()).toContain('87');

    const scope = host.querySelector('select[aria-label="Metrics scope"]') as HTMLSelectElement;
    await act(async () => {
      scope.value = 'orders-2';
      scope.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await settle();
    expect(cpu()).not.toContain('87');

    await held.release('orders-2');
    expect(cpu()).toBe('3.0%');

    // Another time range of the same instance keeps its values until the new ones come.
    const range = host.querySelector('select[aria-label="Time range"]') as HTMLSelectElement;
    await act(async () => {
      range.value = range.options[0].value;
      range.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await settle();
    expect(cpu()).toBe('3.0%');
  });
});
