import { describe, expect, it } from 'vitest';
import { addRecords, chooseInvocation, detect, emptyLog, recordLevel, summaryOf, type TailRecord } from './invocationLog';

const A = '11111111-aaaa-4bbb-8ccc-000000000001';
const B = '11111111-aaaa-4bbb-8ccc-000000000002';
const rec = (message: string, timestamp = 1, logStreamName = 's'): TailRecord => ({ message, timestamp, logStreamName });

describe('detect', () => {
  it.each([
    { message: `START RequestId: ${A} Version: $LATEST`, want: { id: A, opens: true, closes: false } },
    { message: `  END RequestId: ${A}`, want: { id: A, opens: false, closes: false } },
    { message: `REPORT RequestId: ${A}\tDuration: 1 ms`, want: { id: A, opens: false, closes: true } },
    { message: `{"type":"platform.start","record":{"requestId":" ${A} "}}`, want: { id: A, opens: true, closes: false } },
    { message: `{"type":"platform.report","record":{"requestId":"${A}"}}`, want: { id: A, opens: false, closes: true } },
    { message: `{"requestId":"${B}","msg":"hi"}`, want: { id: B, opens: false, closes: false } },
    { message: '{not json', want: { id: null, opens: false, closes: false } },
    { message: 'plain line', want: { id: null, opens: false, closes: false } },
  ])('$message', ({ message, want }) => {
    expect(detect(message)).toEqual(want);
  });
});

describe('addRecords', () => {
  it('groups lines by the request open on their stream', () => {
    const log = addRecords(emptyLog(), [
      rec('before anything', 1),
      rec(`START RequestId: ${A}`, 2),
      rec('inside A', 3),
      rec(`START RequestId: ${B}`, 4, 'other-stream'),
      rec('inside B', 5, 'other-stream'),
      rec(`REPORT RequestId: ${A}\tDuration: 12.5 ms\tBilled Duration: 13 ms\tMemory Size: 128 MB\tMax Memory Used: 70 MB`, 6),
      rec('after A', 7),
    ]);
    expect(log.order).toEqual(['other', A, B]);
    expect(log.groups.get(A)!.records.map((r) => r.message)[1]).toBe('inside A');
    expect(log.groups.get(B)!.records.length).toBe(2);
    expect(log.groups.get('other')!.records.map((r) => r.message)).toEqual(['before anything', 'after A']);
    expect(log.count).toBe(7);
    expect(summaryOf(log.groups.get(A)!)).toEqual({ requestId: A, startedAt: 2, completed: true, durationMs: 12.5, billedDurationMs: 13, memorySizeMb: 128, maxMemoryUsedMb: 70 });
    expect(summaryOf(log.groups.get(B)!).completed).toBe(false);
  });

  it.each([
    { name: 'whole oldest group', limit: 4, order: [B], dropped: 3 },
    { name: 'part of the oldest group', limit: 5, order: [A, B], dropped: 2 },
    { name: 'nothing', limit: 10, order: [A, B], dropped: 0 },
  ])('trims $name', ({ limit, order, dropped }) => {
    const records = [rec(`START RequestId: ${A}`), rec('a1'), rec(`REPORT RequestId: ${A}`), rec(`START RequestId: ${B}`), rec('b1'), rec('b2'), rec('b3')];
    const log = addRecords(emptyLog(), records, limit);
    expect(log.order).toEqual(order);
    expect(log.dropped).toBe(dropped);
    expect(log.count).toBe(records.length - dropped);
  });

  it('leaves the previous log unchanged', () => {
    const first = addRecords(emptyLog(), [rec(`START RequestId: ${A}`)]);
    addRecords(first, [rec('more')]);
    expect(first.groups.get(A)!.records.length).toBe(1);
  });
});

describe('chooseInvocation', () => {
  const log = addRecords(emptyLog(), [rec('stray'), rec(`START RequestId: ${A}`), rec(`REPORT RequestId: ${A}`), rec(`START RequestId: ${B}`)]);
  it.each([
    { name: 'tailing: newest identified', idle: false, current: A, want: B },
    { name: 'idle: keeps a choice that exists', idle: true, current: A, want: A },
    { name: 'idle: newest completed', idle: true, current: 'gone', want: A },
    { name: 'idle: no choice yet', idle: true, current: null, want: A },
  ])('$name', ({ idle, current, want }) => {
    expect(chooseInvocation(log, idle, current)).toBe(want);
  });
  it('falls back to the other records, then to nothing', () => {
    expect(chooseInvocation(addRecords(emptyLog(), [rec('x')]), false, null)).toBe('other');
    expect(chooseInvocation(emptyLog(), true, null)).toBe(null);
  });
});

describe('recordLevel', () => {
  it.each([
    [`REPORT RequestId: ${A}`, 'LAMBDA'],
    ['2026-01-01T00:00:00.000Z\tid\tWARNING\tslow', 'WARN'],
    ['something error: bad', 'ERROR'],
    ['informational', ''],
    ['[INFO] x', ''],
  ])('%s', (message, want) => {
    expect(recordLevel(message)).toBe(want);
  });
});
