import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { pressKey, sizeLists } from '../../testing/listSizes';
import { cleanup, render } from '../../testing/render';
import { KeyPane } from './KeyPane';
import { KEY_LIST_CAP, textToBase64, type KeyAnswer, type KeyBody, type Preview, type ScanKey } from './keysModel';
import { KeysTab } from './KeysTab';
import type { LiveMessage } from './liveModel';
import { LiveTable, type LiveColumn } from './LiveTable';
import type { ValkeySession } from './useValkeySession';

// The cache's long lists: the keys of a scan (up to 20,000), a live view (up to 5,000 messages,
// a new one every moment) and a key's elements page after page. Each draws only the rows in view,
// is one Tab stop and keeps the cursor's row drawn.

const name = (i: number) => `key:${String(i).padStart(5, '0')}`;
const text = (t: string): Preview => ({ encoding: 'text', text: t, size: t.length, truncated: false });
const scanKey = (i: number): ScanKey => ({ key: { text: name(i), base64: textToBase64(name(i)) }, type: 'string', ttlMs: null });
const session = { writesAllowed: false, requestWrite: () => {} } as unknown as ValkeySession;

let unsize = () => {};
beforeEach(() => void (unsize = sizeLists(300, 27)));
afterEach(async () => {
  await cleanup();
  unsize();
});

/** The drawn rows of the list named `label`, and the Tab stops in its box. */
function listOf(host: HTMLElement, label: string) {
  const list = host.querySelector<HTMLElement>(`[aria-label="${label}"]`);
  expect(list, label).toBeTruthy();
  const rows = () => [...list!.querySelectorAll<HTMLElement>('[data-index]')];
  const stops = () => [...list!.closest('.virtual-list')!.querySelectorAll<HTMLElement>('[tabindex="0"], input, a[href], .column-list__cell button')];
  return { list: list!, rows, stops };
}
const first = (row: Element) => row.firstElementChild?.textContent?.trim();

describe('the keys of a scan at the list bound', () => {
  async function scanned() {
    const transport = new RecordingTransport((cmd) => {
      if (cmd === 'valkey_scan') return { cursor: '0', keys: Array.from({ length: KEY_LIST_CAP }, (_, i) => scanKey(i)) };
      if (cmd === 'valkey_key') return null;
      return null;
    });
    useTransport(transport);
    const host = await render(<KeysTab sessionId="s1" cacheId="c1" session={session} user={null} visible recents={{ keyPattern: [] } as never} onRecent={() => {}} onForget={() => {}} />);
    return { host, transport, ...listOf(host, 'Keys') };
  }

  it('draws only the rows in view under its heads, the sort button in the head, and is one Tab stop', async () => {
    const { host, rows, stops } = await scanned();
    // Drawing every key took 20,000 table rows, over 80,000 nodes.
    expect(host.querySelectorAll('*').length).toBeLessThan(1_000);
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(KEY_LIST_CAP));
    expect(rows()[0].getAttribute('data-key')).toBe(name(0));
    expect(stops()).toEqual([rows()[0]]);
    const heads = [...host.querySelectorAll('.valkey__table--keys .column-list__th')];
    expect(heads.map((h) => h.textContent?.trim())).toEqual(['Key', 'Type', 'TTL']);
    expect(heads[2].querySelector('[data-sort="none"] button')).toBeTruthy();
  });

  it.each([
    ['ArrowDown', 1],
    ['End', KEY_LIST_CAP - 1],
  ])('%s moves the cursor to key %i, its row drawn and focused, and Enter opens that key', async (key, at) => {
    const { rows, transport } = await scanned();
    await act(async () => rows()[0].focus());
    await pressKey(key);
    expect((document.activeElement as HTMLElement).getAttribute('data-key')).toBe(name(at));
    expect(rows().length).toBeLessThanOrEqual(41);
    await pressKey('Enter');
    const read = transport.calls.filter((c) => c.cmd === 'valkey_key').map((c) => (c.args as { request: { key: string } }).request.key);
    expect(read).toEqual([textToBase64(name(at))]);
    expect(document.querySelector(`[data-key="${name(at)}"]`)?.getAttribute('aria-selected')).toBe('true');
  });
});

describe('the live table at its bound, a message at a time', () => {
  const message = (i: number): LiveMessage => ({ kind: 'message', channel: `ch-${i}`, pattern: null, id: null, payload: text(`payload ${i}`), fields: [], size: 9, receivedAt: i });
  let drawn: number[] = [];
  const columns: LiveColumn[] = [
    {
      title: 'Channel',
      cell: (m) => {
        drawn.push(m.receivedAt);
        return m.channel;
      },
    },
    { title: 'Payload', cell: (m) => m.payload?.text },
  ];

  async function live(count: number) {
    drawn = [];
    let add: (m: LiveMessage) => void = () => {};
    function Host() {
      const [rows, setRows] = useState(() => Array.from({ length: count }, (_, i) => message(i)));
      add = (m) => setRows((r) => [...r.slice(1), m]);
      return <LiveTable rows={rows} columns={columns} label="Messages" empty="none" />;
    }
    const host = await render(<Host />);
    return { host, add: (m: LiveMessage) => act(async () => add(m)), ...listOf(host, 'Messages') };
  }

  it('draws only the newest rows in view, and a new message draws its row alone, the others kept as they were', async () => {
    const { host, rows, stops, add } = await live(5_000);
    // Drawing every message took 5,000 table rows, and each new message drew them all again.
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(rows()[0].getAttribute('aria-setsize')).toBe('5000');
    expect(first(rows()[0])).toBe('ch-4999');
    expect(stops()).toEqual([rows()[0]]);
    const before = new Map(rows().map((r) => [first(r), r]));
    drawn = [];
    await add(message(5_000));
    expect(first(rows()[0])).toBe('ch-5000');
    expect(drawn).toEqual([5_000]);
    // The rows already drawn are the same elements, moved down a place.
    expect(rows().length).toBe(before.size);
    expect(rows().slice(1).every((r) => before.get(first(r)) === r)).toBe(true);
    expect(host.querySelectorAll('*').length).toBeLessThan(600);
  });

  it('ArrowDown and Enter open the second newest message in the detail pane', async () => {
    const { rows } = await live(5_000);
    await act(async () => rows()[0].focus());
    await pressKey('ArrowDown');
    expect(first(document.activeElement!)).toBe('ch-4998');
    await pressKey('Enter');
    const pane = document.querySelector('.valkey__pane')!;
    expect(pane.textContent).toContain('ch-4998');
    expect(rows().find((r) => first(r) === 'ch-4998')?.getAttribute('aria-selected')).toBe('true');
  });
});

describe('a key with 50,000 elements loaded', () => {
  const COUNT = 50_000;
  const many = <T,>(make: (i: number) => T) => Array.from({ length: COUNT }, (_, i) => make(i));
  const answer = (type: string, body: KeyBody): KeyAnswer => ({ key: { text: 'big', base64: textToBase64('big') }, type, ttlMs: null, encoding: null, memoryBytes: null, length: COUNT, pageSize: 1000, notes: [], body });

  const cases: { kind: string; body: KeyBody; row: (i: number) => string; pick?: (i: number) => string }[] = [
    { kind: 'hash', body: { kind: 'hash', entries: many((i) => ({ field: text(`f${i}`), value: text(`v${i}`) })), cursor: '0' }, row: (i) => `f${i}`, pick: (i) => `f${i}` },
    { kind: 'set', body: { kind: 'set', members: many((i) => text(`m${i}`)), cursor: '0' }, row: (i) => `m${i}`, pick: (i) => `m${i}` },
    { kind: 'list', body: { kind: 'list', items: many((i) => text(`item ${i}`)), offset: 0, nextOffset: null }, row: (i) => String(i) },
    { kind: 'zset', body: { kind: 'zset', members: many((i) => ({ score: i, member: text(`z${i}`) })), offset: 0, nextOffset: null }, row: (i) => String(i), pick: (i) => `z${i}` },
    { kind: 'stream', body: { kind: 'stream', entries: many((i) => ({ id: `${1_700_000_000_000 + i}-0`, fields: [] })), info: null, groups: [] }, row: (i) => `${1_700_000_000_000 + i}-0` },
  ];

  it.each(cases)('the $kind draws only the rows in view, is one Tab stop, and End draws the last', async ({ kind, body, row, pick }) => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'valkey_key' ? answer(kind, body) : null)));
    const key: ScanKey = { key: { text: 'big', base64: textToBase64('big') }, type: kind, ttlMs: null };
    const host = await render(<KeyPane sessionId="s1" scanKey={key} session={session} user={null} visible={false} onClose={() => {}} />);
    const { rows, stops } = listOf(host, 'Value of big');
    // Drawing every element took a table row for each of the 50,000.
    expect(host.querySelectorAll('*').length).toBeLessThan(1_500);
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(first(rows()[0])).toBe(row(0));
    expect(stops()).toEqual([rows()[0]]);
    await act(async () => rows()[0].focus());
    await pressKey('End');
    expect(first(document.activeElement!)).toBe(row(COUNT - 1));
    if (pick) {
      await pressKey('Home');
      await pressKey('ArrowDown');
      await pressKey('Enter');
      expect(host.querySelector('.valkey__pane-body > p.valkey__hint')?.textContent).toBe(`Selected: ${pick(1)}`);
    }
  });

  it('Load more appends the next page to the list, which still draws only the rows in view', async () => {
    const page = (from: number, next: number | null) => answer('list', { kind: 'list', items: Array.from({ length: 25_000 }, (_, i) => text(`item ${from + i}`)), offset: from, nextOffset: next });
    const transport = new RecordingTransport((cmd, args) => (cmd === 'valkey_key' ? ((args as { request: { offset?: number } }).request.offset ? page(25_000, null) : page(0, 25_000)) : null));
    useTransport(transport);
    const key: ScanKey = { key: { text: 'big', base64: textToBase64('big') }, type: 'list', ttlMs: null };
    const host = await render(<KeyPane sessionId="s1" scanKey={key} session={session} user={null} visible={false} onClose={() => {}} />);
    const more = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Load more')!;
    await act(async () => more.click());
    const { rows } = listOf(host, 'Value of big');
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(rows().length).toBeLessThanOrEqual(40);
    expect([...host.querySelectorAll('button')].some((b) => b.textContent === 'Load more')).toBe(false);
  });
});
