import { describe, expect, it } from 'vitest';
import {
  bodyLanguage, clampHeight, DEFAULT_LIMIT, durationText, EMPTY_LIST, entryTone, hostPathText, mergePage, serviceText, statusText, storedHeight,
  storedLimit, timeText, usageText, visibleEntries, type NetworkEntry, type NetworkLogPage,
} from './networkModel';

function entry(id: number, patch: Partial<NetworkEntry> = {}): NetworkEntry {
  return {
    id, rev: id, startedAt: 0, method: 'POST', url: `https://ec2.eu-west-1.amazonaws.com/`, host: 'ec2.eu-west-1.amazonaws.com', path: '/',
    query: null, service: 'ec2', region: 'eu-west-1', operation: 'DescribeInstances', attempt: 1, invocationId: null, requestBodyNote: null,
    requestSize: 10, state: 'done', status: 200, requestId: `rid-${id}`, ttfbMs: 10, durationMs: 12, responseBodyNote: null, responseSize: 100,
    error: null, ...patch,
  };
}

function page(entries: NetworkEntry[], patch: Partial<NetworkLogPage> = {}): NetworkLogPage {
  return { entries, rev: 10, oldestId: 1, usedBytes: 2048, limitBytes: 5 * 1024 * 1024, ...patch };
}

describe('merging polled pages', () => {
  it('updates an entry in place, adds new ones and drops those below oldestId', () => {
    let list = mergePage(EMPTY_LIST, page([entry(1), entry(2, { state: 'pending', status: null })]));
    list = mergePage(list, page([entry(2, { rev: 11 }), entry(3)], { rev: 12, oldestId: 2 }));
    expect(list.entries.map((e) => e.id)).toEqual([2, 3]);
    expect(list.entries[0].state).toBe('done');
    expect(list.rev).toBe(12);
    expect(visibleEntries(list.entries, 'all', '').map((e) => e.id)).toEqual([3, 2]);
  });

  it('empties the list at limit 0', () => {
    const list = mergePage(mergePage(EMPTY_LIST, page([entry(1)])), page([], { limitBytes: 0, usedBytes: 0 }));
    expect(list.entries).toEqual([]);
    expect(list.limit).toBe(0);
    expect(usageText(list.used, list.limit)).toBeNull();
  });
});

describe('an entry as the table shows it', () => {
  it.each([
    [{ state: 'pending', status: null }, 'muted', 'pending'],
    [{ state: 'error', status: null }, 'danger', 'failed'],
    [{ state: 'done', status: 403 }, 'danger', '403'],
    [{ state: 'done', status: 304 }, 'warning', '304'],
    [{ state: 'done', status: 200 }, 'success', '200'],
  ] as const)('%o has tone %s and status %s', (patch, tone, text) => {
    expect(entryTone(patch)).toBe(tone);
    expect(statusText(patch)).toBe(text);
  });

  it.each([
    [1234, '1.23 s'], [999.6, '1000 ms'], [12.4, '12 ms'], [null, '—'],
  ] as const)('%s ms reads %s', (ms, text) => expect(durationText(ms)).toBe(text));

  it('times, services and paths', () => {
    expect(timeText(entry(1, { state: 'pending' }))).toBe('…');
    expect(timeText(entry(1, { durationMs: null, ttfbMs: 1500 }))).toBe('1.50 s');
    expect(serviceText(entry(1, { service: null, host: 'sts.amazonaws.com' }))).toBe('sts');
    expect(hostPathText(entry(1, { path: '/x', query: 'a=1' }))).toBe('ec2.eu-west-1.amazonaws.com/x?a=1');
  });
});

describe('filtering', () => {
  const entries = [
    entry(1, { status: 500 }),
    entry(2, { url: 'https://s3.amazonaws.com/bucket-500/key' }),
    entry(3, { state: 'pending', status: null }),
    entry(4, { operation: 'StopInstances', status: 403 }),
  ];
  it.each([
    ['all', '500', [2, 1]],
    ['all', 'stopinst', [4]],
    ['errors', '', [4, 1]],
    ['pending', '', [3]],
    ['all', 'RID-3', [3]],
  ] as const)('show %s, filter %s', (show, filter, ids) => {
    expect(visibleEntries(entries, show, filter).map((e) => e.id)).toEqual(ids);
  });
});

describe('settings and bodies', () => {
  it.each([
    [null, DEFAULT_LIMIT], ['0', 0], ['26214400', 26214400], ['-1', DEFAULT_LIMIT], ['1.5', DEFAULT_LIMIT], ['abc', DEFAULT_LIMIT],
  ] as const)('stored limit %s reads %s', (text, bytes) => expect(storedLimit(text)).toBe(bytes));

  it('panel height', () => {
    expect(storedHeight('120')).toBe(300);
    expect(storedHeight('420')).toBe(420);
    expect(storedHeight(null)).toBe(300);
    expect(clampHeight(900, 800)).toBe(640);
    expect(clampHeight(10, 800)).toBe(160);
  });

  it.each([
    ['application/x-amz-json-1.1', 'x', 'json'], ['', '  [1]', 'json'], ['text/xml', 'x', 'xml'], ['', '<a/>', 'xml'], ['text/plain', 'hi', 'text'],
  ] as const)('%s %s is shown as %s', (type, body, language) => expect(bodyLanguage(type, body)).toBe(language));
});
