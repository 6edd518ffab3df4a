import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import type { TimeRange } from '../../controls/timeRange';
import { useLogSearch, type LogSearch } from './LogSearchControls';
import type { SearchEvent } from './logSearch';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

const HOUR = 3_600_000;
const NOW = 100 * HOUR;
const ev = (id: string, timestamp: number): SearchEvent => ({ eventId: id, timestamp, message: id });
const events = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ev(`e${from + i}`, NOW - 1000 - from - i));

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => { resolve = r; });
  return { promise, resolve };
}

type Answer = { events: SearchEvent[]; nextToken: string | null; limited?: boolean; partialScan?: boolean };

/** A probe over a transport whose search answers are handed out one call at a time. */
async function mount(newestFirst: boolean, pageSize = 500) {
  const pending: { args: Record<string, unknown>; answer: ReturnType<typeof deferred<Answer>> }[] = [];
  const transport = new RecordingTransport((cmd, args) => {
    if (cmd !== 'search_lambda_logs') return null;
    const answer = deferred<Answer>();
    pending.push({ args, answer });
    return answer.promise;
  });
  useTransport(transport);
  const view: { current: LogSearch | null } = { current: null };
  let clock = NOW;
  function Probe({ range, tick }: { range: TimeRange; tick: number }) {
    view.current = useLogSearch({ profile: 'p', region: 'r', logGroup: 'g', newestFirst, subject: 'logs', pageSize }, range, tick, () => clock);
    return null;
  }
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(<Probe range={{ preset: '1h' }} tick={0} />));
  return {
    pending,
    view: () => view.current!,
    setClock: (ms: number) => { clock = ms; },
    render: (range: TimeRange, tick: number) => act(async () => root!.render(<Probe range={range} tick={tick} />)),
    answer: (i: number, a: Answer) => act(async () => pending[i].answer.resolve(a)),
    act: (f: () => Promise<unknown>) => act(async () => { void f(); }),
  };
}

describe('the log search hook', () => {
  it('searches the range with the trimmed pattern and keeps only the newest run', async () => {
    const s = await mount(true);
    await s.act(() => s.view().run(' ERROR '));
    await s.act(() => s.view().run('WARN'));
    expect(s.pending.map((p) => p.args.filterPattern)).toEqual(['ERROR', 'WARN']);
    expect(s.pending[0].args).toMatchObject({ logGroup: 'g', subject: 'logs', newestFirst: true, startTime: NOW - HOUR, endTime: NOW, limit: 500, nextToken: null });
    await s.answer(1, { events: events(2), nextToken: 't' });
    await s.answer(0, { events: events(5), nextToken: null });
    expect(s.view().events.length).toBe(2);
    expect(s.view().nextToken).toBe('t');
    expect(s.view().executed?.filterPattern).toBe('WARN');
  });

  it.each([
    { newestFirst: false, answer: { limited: true }, want: 'limited' },
    { newestFirst: true, answer: { limited: true }, want: null },
    { newestFirst: true, answer: { partialScan: true }, want: 'partial' },
  ])('notice of a first page (newest first $newestFirst, $answer) is $want', async ({ newestFirst, answer, want }) => {
    const s = await mount(newestFirst);
    await s.act(() => s.view().run(''));
    await s.answer(0, { events: events(1), nextToken: 't', ...answer });
    expect(s.view().notice).toBe(want);
  });

  it('loads more up to 10,000 events: 9,800 loaded ask for 200, then the cap ends the token', async () => {
    const s = await mount(true);
    await s.act(() => s.view().run(''));
    await s.answer(0, { events: events(9800), nextToken: 't1' });
    await s.act(() => s.view().loadMore());
    expect(s.pending[1].args).toMatchObject({ nextToken: 't1', limit: 200, startTime: NOW - HOUR, endTime: NOW });
    await s.answer(1, { events: events(200, 9800), nextToken: 't2' });
    expect(s.view().events.length).toBe(10000);
    expect(s.view().nextToken).toBeNull();
    expect(s.view().notice).toBe('capped');
  });

  it('follows on a new tick: reads oldest first from the newest shown to the new end and puts new events on top', async () => {
    const s = await mount(true);
    await s.act(() => s.view().run('x'));
    await s.answer(0, { events: [ev('b', NOW - 2000), ev('a', NOW - 3000)], nextToken: null });
    s.setClock(NOW + 60_000);
    await s.render({ preset: '1h' }, 1);
    expect(s.pending[1].args).toMatchObject({ newestFirst: false, filterPattern: 'x', startTime: NOW - 2000, endTime: NOW + 60_000, limit: 500, nextToken: null });
    await s.answer(1, { events: [ev('b', NOW - 2000), ev('c', NOW + 1000)], nextToken: null });
    expect(s.view().events.map((e) => e.eventId)).toEqual(['c', 'b', 'a']);
  });

  it.each([
    { name: 'a custom range', range: { preset: 'custom', customStart: NOW - HOUR, customEnd: NOW }, searched: true },
    { name: 'nothing searched yet', range: { preset: '1h' }, searched: false },
  ])('does not follow with $name', async ({ range, searched }) => {
    const s = await mount(true);
    await s.render(range, 0);
    if (searched) {
      await s.act(() => s.view().run(''));
      await s.answer(0, { events: events(1), nextToken: null });
    }
    await s.render(range, 1);
    expect(s.pending.length).toBe(searched ? 1 : 0);
  });

  it('drops a follow answer that a newer run superseded', async () => {
    const s = await mount(true);
    await s.act(() => s.view().run(''));
    await s.answer(0, { events: [ev('a', NOW - 3000)], nextToken: null });
    await s.render({ preset: '1h' }, 1);
    await s.act(() => s.view().run('y'));
    await s.answer(2, { events: [ev('z', NOW - 500)], nextToken: null });
    await s.answer(1, { events: [ev('late', NOW - 100)], nextToken: null });
    expect(s.view().events.map((e) => e.eventId)).toEqual(['z']);
  });
});
