import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import type { InstanceDetails } from './metricsModel';
import TopSqlView from './TopSqlView';

// A plain list box in place of the kit's, so the test can choose an instance.
vi.mock('../../kit', async (actual) => ({
  ...(await actual<typeof import('../../kit')>()),
  Select: (await import('../../testing/plainSelect')).PlainSelect,
}));

afterEach(cleanup);

const instance = (identifier: string, role: string) => ({ identifier, role, performanceInsights: true, resourceId: `db-${identifier}`, readReplica: false });
const details: InstanceDetails = { serverless: false, instances: [instance('orders-1', 'writer'), instance('orders-2', 'reader')] };
const top = (sql: string) => ({
  startMs: 0, endMs: 3_600_000, periodSeconds: 60, group: 'db.sql_tokenized', load: [{ t: 0, v: 1 }], waits: [{ name: 'CPU', load: 1 }],
  statements: [{ id: sql, statement: sql, load: 1, waits: [] }],
});

describe('top SQL of another instance', () => {
  it('shows none of the last instance\'s statements while its own are read', async () => {
    const held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd !== 'rds_pi_top_sql') return null;
        return args.resourceId === 'db-orders-1' ? top('SELECT * FROM writer_only') : held.hold('orders-2', top('SELECT * FROM reader_only'));
      }),
    );
    const host = await render(
      <TopSqlView profile="p" region="eu-west-1" details={details} detailsError={null} session={null} active onOpenStatement={() => {}} onGoToQuery={() => {}} />,
    );
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(host.textContent).toContain('writer_only');

    const choose = host.querySelector('select[aria-label="Instance"]') as HTMLSelectElement;
    await act(async () => {
      choose.value = 'orders-2';
      choose.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(host.textContent).not.toContain('writer_only');

    await held.release('orders-2');
    expect(host.textContent).toContain('reader_only');
  });
});

describe('pg_stat_statements after the console switched database', () => {
  it('shows none of the last database\'s statements while the new one\'s are read', async () => {
    const noPi: InstanceDetails = { serverless: false, instances: [{ ...instance('orders-1', 'writer'), performanceInsights: false, resourceId: null }] };
    const statement = (query: string) => ({ queryId: '1', query, user: 'app', calls: 3, totalMs: 30, meanMs: 10, maxMs: 12, stddevMs: 1, rows: 3, sharedBlksHit: 9, sharedBlksRead: 1 });
    const held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd !== 'postgres_top_statements') return null;
        return args.sessionId === 's-1' ? { status: 'ok', statements: [statement('SELECT * FROM orders_table')] } : held.hold('s-2', { status: 'ok', statements: [statement('SELECT * FROM analytics_table')] });
      }),
    );
    const session = { sessionId: 's-1', targetKey: 'prod/orders', mode: 'read', user: 'app', database: 'orders' };
    const view = (s: typeof session) => <TopSqlView profile="p" region="eu-west-1" details={noPi} detailsError={null} session={s} active onOpenStatement={() => {}} onGoToQuery={() => {}} />;
    const host = await render(<Rerender>{view(session)}</Rerender>);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(host.textContent).toContain('orders_table');

    await act(async () => rerender(view({ ...session, sessionId: 's-2', database: 'analytics' })));
    expect(host.textContent).not.toContain('orders_table');

    await held.release('s-2');
    expect(host.textContent).toContain('analytics_table');
  });
});

// Lets a test hand the same element tree new props.
let rerender: (node: React.ReactNode) => void = () => {};
function Rerender({ children }: { children: React.ReactNode }) {
  const [node, setNode] = useState(children);
  rerender = setNode;
  return <>{node}</>;
}
