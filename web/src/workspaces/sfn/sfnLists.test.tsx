import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pressKey, sizeLists } from '../../testing/listSizes';
import { cleanup, render } from '../../testing/render';
import { Events } from './ExecutionTabs';
import { ExecutionsTab } from './ExecutionsTab';
import { buildRun } from './runModel';
import type { HistoryEvent } from './sfnModel';
import type { Executions } from './useExecutions';

// A machine's executions and an execution's events, 50,000 of each: the lists draw only the rows
// in view, are one Tab stop, keep the cursor's row drawn, and Enter opens the row under the cursor.

const COUNT = 50_000;
const T0 = Date.UTC(2026, 0, 1);
const rows = Array.from({ length: COUNT }, (_, i) => ({ arn: `arn:run-${i}`, name: `run-${i}`, status: 'SUCCEEDED', startedAt: T0 + i * 1000, stoppedAt: T0 + i * 1000 + 500, redriveCount: 0 }));
const events: HistoryEvent[] = Array.from({ length: COUNT }, (_, i) => ({ id: i + 1, type: i === 0 ? 'ExecutionStarted' : 'PassStateEntered', timestamp: T0 + i }));
const executions = { rows, token: null, loadingOlder: false, error: null, notice: null, loadOlder: async () => {}, reload: async () => {} } as unknown as Executions;

let unsize = () => {};
beforeEach(() => {
  unsize = sizeLists(300, 28);
});
afterEach(async () => {
  await cleanup();
  unsize();
});

const cases: { what: string; label: string; view: (open: (name: string) => void) => ReactNode; row: (i: number) => string; cell: number }[] = [
  {
    what: 'executions',
    label: 'Executions',
    view: (open) => <ExecutionsTab executions={executions} express={false} logGroups={[]} now={T0 + COUNT * 1000} onOpen={open} onStart={() => {}} refreshInterval={0} onRefreshInterval={() => {}} onRefresh={() => {}} />,
    row: (i) => `run-${i}`,
    cell: 1,
  },
  {
    what: 'events',
    label: 'Execution events',
    view: (open) => <Events events={events} run={buildRun(events, false, T0 + COUNT)} selected={null} onSelect={(e) => open(String(e.id))} />,
    row: (i) => String(i + 1),
    cell: 0,
  },
];

describe.each(cases)('the $what of 50,000', ({ label, view, row, cell }) => {
  it('draws only the rows in view, is one Tab stop; End reaches the last row and ArrowDown then Enter opens the second', async () => {
    const opened: string[] = [];
    const host = await render(<>{view((name) => opened.push(name))}</>);
    const list = host.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
    expect(list, label).toBeTruthy();
    // Drawing every row took a table row for each of the 50,000.
    const drawn = () => [...list.querySelectorAll<HTMLElement>('[data-index], tbody > tr')];
    const text = (r: Element) => r.children[cell]?.textContent;
    expect(drawn().length).toBeGreaterThan(5);
    expect(drawn().length).toBeLessThanOrEqual(40);
    expect(drawn()[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect([...list.closest('.virtual-list')!.querySelectorAll('[tabindex="0"]')].map(text)).toEqual([row(0)]);

    await act(async () => drawn()[0].focus());
    await pressKey('End');
    expect(text(document.activeElement!)).toBe(row(COUNT - 1));
    expect(drawn().length).toBeLessThanOrEqual(41);
    await pressKey('Home');
    await pressKey('ArrowDown');
    await pressKey('Enter');
    expect(opened).toEqual([label === 'Executions' ? `arn:${row(1)}` : row(1)]);
  });
});
