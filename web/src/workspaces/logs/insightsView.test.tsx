import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { InsightsView } from './InsightsView';

afterEach(cleanup);
// Polls answer at once.
beforeEach(() => ((window as unknown as { __calderixTimers?: unknown }).__calderixTimers = { logs: { pollMs: 0 } }));
afterEach(() => delete (window as unknown as { __calderixTimers?: unknown }).__calderixTimers);

describe('Insights rows kept after another group is opened', () => {
  it('are exported under the name of the group they were read from', async () => {
    const t = new RecordingTransport((cmd) => {
      if (cmd === 'start_logs_query') return { queryId: 'q-1' };
      if (cmd === 'get_logs_query_results') return { status: 'Complete', columns: ['@message'], rows: [['from orders-api']], recordsMatched: 1, recordsScanned: 1, bytesScanned: 10 };
      if (cmd === 'export_text_file') return '/home/u/rows.csv';
      return null;
    });
    useTransport(t);
    let open: (group: string) => void = () => {};
    function Group() {
      const [group, setGroup] = useState('/aws/lambda/orders-api');
      open = setGroup;
      return <InsightsView profile="p" region="eu-west-1" groups={[group]} query="fields @message" onQuery={() => {}} range={{ preset: '1h' }} onRange={() => {}} active star={null} />;
    }
    const host = await render(<Group />);
    const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name || b.getAttribute('aria-label') === name) as HTMLButtonElement;
    await act(async () => button('Run').click());
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(host.textContent).toContain('1 row');

    await act(async () => open('/ecs/web'));
    await act(async () => button('Export loaded rows as CSV').click());
    await act(async () => undefined);
    const exported = t.calls.filter((c) => c.cmd === 'export_text_file').map((c) => JSON.stringify(c.args));
    expect(exported).toHaveLength(1);
    expect(exported[0]).toContain('logs-insights--aws-lambda-orders-api');
    expect(exported[0]).not.toContain('ecs-web');
  });
});
