import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pageRows } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { sizeBoxes } from '../../testing/boxSizes';
import { pressKey, sizeLists } from '../../testing/listSizes';
import { cleanup, render } from '../../testing/render';
import { ExecutionsTab } from './ExecutionsTab';
import { recentRunBars, type ExecutionRow } from './executionsModel';
import type { Executions } from './useExecutions';

// The "Recent runs" strip of a machine with 50,000 executions loaded: it draws only the bars in
// view in a scroll as wide as all of them, is one Tab stop, and its keys and clicks open the run
// of the bar they reach. The strip's view is 800 px wide: 33 bars of 24 px.

const COUNT = 50_000;
const T0 = Date.UTC(2026, 0, 1);
const NOW = T0 + COUNT * 1000;
const BAR = 24;
const VIEW = 800;
/** run-0 started first; the list, like the one AWS gives, is newest first. */
const row = (n: number): ExecutionRow => ({ arn: `arn:run-${n}`, name: `run-${n}`, status: n % 10 === 3 ? 'FAILED' : 'SUCCEEDED', startedAt: T0 + n * 1000, stoppedAt: T0 + n * 1000 + 100 * (1 + (n % 9)), redriveCount: 0 });
const rows = Array.from({ length: COUNT }, (_, i) => row(COUNT - 1 - i));
const executions = { rows, token: null, loadingOlder: false, error: null, notice: null, loadOlder: async () => {}, reload: async () => {} } as unknown as Executions;

let unsize = () => {};
beforeEach(() => {
  const unsizeLists = sizeLists(300, 28);
  const unsizeStrip = sizeBoxes({ clientWidth: (el) => (el.classList.contains('sfn__recent-bars') ? VIEW : 0) });
  unsize = () => {
    unsizeStrip();
    unsizeLists();
  };
});
afterEach(async () => {
  await cleanup();
  unsize();
});

async function strip() {
  const opened: string[] = [];
  const host = await render(<ExecutionsTab executions={executions} express={false} logGroups={[]} now={NOW} onOpen={(arn) => opened.push(arn)} onStart={() => {}} refreshInterval={0} onRefreshInterval={() => {}} onRefresh={() => {}} />);
  const section = host.querySelector<HTMLElement>('section[aria-label="Recent runs"]')!;
  expect(section).toBeTruthy();
  const bars = () => [...section.querySelectorAll<HTMLElement>('[aria-label^="run-"]')];
  const bar = (n: number) => section.querySelector<HTMLElement>(`[aria-label^="run-${n},"]`);
  const stops = () => [...section.querySelectorAll<HTMLElement>('button, [tabindex]:not([tabindex="-1"])')].map((el) => el.getAttribute('aria-label'));
  return { opened, section, bars, bar, stops };
}

describe('the recent runs of 50,000 executions', () => {
  it('draws only the bars in view, oldest on the left, in a scroll as wide as every bar, and is one Tab stop', async () => {
    const { section, bars, bar, stops } = await strip();
    // Drawing every run took a button and a fill for each of the 50,000.
    expect(bars().length).toBeGreaterThanOrEqual(VIEW / BAR);
    expect(bars().length).toBeLessThan(200);
    expect(section.querySelectorAll('*').length).toBeLessThan(500);

    const list = section.querySelector<HTMLElement>('[role="listbox"]')!;
    expect(list.getAttribute('aria-orientation')).toBe('horizontal');
    expect(document.getElementById(list.getAttribute('aria-labelledby')!)?.textContent).toBe('Recent runs');
    expect(document.getElementById(list.getAttribute('aria-describedby')!)?.textContent).toBe('oldest → newest · height is duration');
    expect((list.firstElementChild as HTMLElement).style.width).toBe(`${COUNT * BAR}px`);

    // The oldest at the left end, each run 24 px right of the one before, as `recentRunBars` has them.
    const model = recentRunBars(rows, NOW);
    expect(bars().every((b) => b.getAttribute('role') === 'option' && b.getAttribute('aria-setsize') === String(COUNT))).toBe(true);
    for (const b of bars()) {
      const at = Number(b.dataset.index);
      expect([b.getAttribute('aria-label')?.split(',')[0], b.style.transform, (b.firstElementChild as HTMLElement).style.height]).toEqual([`run-${at}`, `translateX(${at * BAR}px)`, `${model[at].height}%`]);
    }
    expect(bar(0)?.dataset.index).toBe('0');
    expect(new Set(bars().map((b) => (b.firstElementChild as HTMLElement).style.height)).size).toBeGreaterThan(5);
    expect(bar(3)?.className).toContain('sfn__run-bar--failed');
    expect([bar(2)?.getAttribute('aria-label'), bar(2)?.title]).toEqual(['run-2, Succeeded, 300ms', `run-2\nSucceeded · 300ms\n${formatDateTime(T0 + 2000)}`]);
    expect(stops()).toEqual(['run-0, Succeeded, 100ms']);
  });

  const page = pageRows(VIEW, BAR);
  // Each case starts on the oldest bar, the strip's Tab stop.
  it.each<{ keys: string[]; opens: number; what: string }>([
    { keys: ['End', 'Enter'], opens: COUNT - 1, what: 'End, Enter: the newest' },
    { keys: ['End', 'Home', 'ArrowRight', 'Enter'], opens: 1, what: 'End, Home, ArrowRight, Enter: the second oldest' },
    { keys: ['End', 'ArrowLeft', ' '], opens: COUNT - 2, what: 'End, ArrowLeft, Space: the second newest' },
    { keys: ['ArrowLeft', 'PageDown', 'PageDown', 'Enter'], opens: 2 * page, what: 'ArrowLeft at the oldest, PageDown twice, Enter: two views on' },
    { keys: ['End', 'PageUp', 'ArrowRight', 'ArrowRight', 'Enter'], opens: COUNT - page + 1, what: 'End, PageUp, ArrowRight twice, Enter: a view back and two on' },
  ])('$what', async ({ keys, opens }) => {
    const { opened, bars, bar, stops } = await strip();
    await act(async () => bar(0)!.focus());
    let at = 0;
    for (const key of keys) {
      await pressKey(key);
      if (key === 'Enter' || key === ' ') continue;
      at = { End: COUNT - 1, Home: 0, ArrowRight: Math.min(COUNT - 1, at + 1), ArrowLeft: Math.max(0, at - 1), PageDown: at + page, PageUp: at - page }[key]!;
      // The cursor's bar has the focus and is the strip's one Tab stop; the drawn bars stay bounded.
      expect(document.activeElement?.getAttribute('aria-label')?.split(',')[0], key).toBe(`run-${at}`);
      expect(bars().length).toBeLessThan(200);
      expect(stops()).toEqual([document.activeElement?.getAttribute('aria-label')]);
    }
    expect(opened).toEqual([`arn:run-${opens}`]);
  });

  it('a click opens the run of its bar, also after the keys moved the cursor elsewhere', async () => {
    const { opened, bar } = await strip();
    await act(async () => bar(5)!.click());
    await act(async () => bar(0)!.focus());
    await pressKey('End');
    await act(async () => bar(COUNT - 1)!.click());
    expect(opened).toEqual(['arn:run-5', `arn:run-${COUNT - 1}`]);
  });
});
