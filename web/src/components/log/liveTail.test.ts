import { describe, expect, it } from 'vitest';
import { newBuffer } from './liveBuffer';
import { applyBatch, rateOf, streamList, tailBatch, tailSource, tailStatus, targetKey, type LiveBatch, type RateSample } from './liveTail';

const batch = (over: Partial<LiveBatch<string>>): LiveBatch<string> => ({ liveId: 's', messages: [], dropped: 0, error: null, notice: null, ended: false, ...over });

describe('applyBatch', () => {
  const bounds = { sizeOf: (s: string) => s.length, maxMessages: 3, maxBytes: 10 };
  it.each([
    { name: 'fits', items: ['a', 'b'], backend: 0, want: ['a', 'b'], dropped: 0 },
    { name: 'past the count', items: ['a', 'b', 'c', 'd'], backend: 0, want: ['b', 'c', 'd'], dropped: 1 },
    { name: 'past the bytes', items: ['aaaa', 'bbbb', 'cccc'], backend: 2, want: ['bbbb', 'cccc'], dropped: 3 },
  ])('$name', ({ items, backend, want, dropped }) => {
    const buffer = newBuffer<string>();
    const totals = applyBatch(buffer, { dropped: 0, error: null, notice: null }, batch({ messages: items, dropped: backend }), bounds);
    expect(buffer.items).toEqual(want);
    expect(totals.dropped).toBe(dropped);
  });
  it('keeps texts until a batch brings new ones', () => {
    const buffer = newBuffer<string>();
    let totals = applyBatch(buffer, { dropped: 0, error: 'old', notice: 'n' }, batch({ error: '' }), bounds);
    expect(totals).toEqual({ dropped: 0, error: 'old', notice: 'n' });
    totals = applyBatch(buffer, totals, batch({ error: 'new' }), bounds);
    expect(totals.error).toBe('new');
  });
});

describe('tail events', () => {
  it.each([
    { event: { kind: 'logs', sessionId: 'x', events: [{ timestamp: 1, ingestionTime: 2, logStreamName: 's', logGroupIdentifier: null, message: 'm' }] }, messages: 1, ended: false, notice: null, error: null },
    { event: { kind: 'sampled', sessionId: 'x' }, messages: 0, ended: false, notice: 'CloudWatch is sampling this high-volume tail; not every matching line is shown.', error: null },
    { event: { kind: 'error', sessionId: 'x', message: 'boom' }, messages: 0, ended: false, notice: null, error: 'boom' },
    { event: { kind: 'status', sessionId: 'x', status: 'tailing' }, messages: 0, ended: false, notice: null, error: null },
    { event: { kind: 'status', sessionId: 'x', status: 'stopped' }, messages: 0, ended: true, notice: null, error: null },
  ] as const)('$event.kind $event', ({ event, messages, ended, notice, error }) => {
    const b = tailBatch(event as never);
    expect(b.liveId).toBe('x');
    expect(b.messages.length).toBe(messages);
    expect(b.ended).toBe(ended);
    expect(b.notice).toBe(notice);
    expect(b.error).toBe(error);
  });

  it.each([
    { group: '123456789012:/aws/lambda/orders', showGroup: true, want: '/aws/lambda/orders › s' },
    { group: 'arn:aws:logs:eu-west-1:123456789012:log-group:/ecs/web', showGroup: true, want: '/ecs/web › s' },
    { group: '/plain', showGroup: true, want: '/plain › s' },
    { group: null, showGroup: true, want: 's' },
    { group: '123456789012:/g', showGroup: false, want: 's' },
  ])('source of $group', ({ group, showGroup, want }) => {
    expect(tailSource({ logGroupIdentifier: group, logStreamName: 's' }, showGroup)).toBe(want);
  });
});

describe('panel texts', () => {
  it.each([
    { lines: 1, dropped: 0, rate: 0, on: true, want: '1 line' },
    { lines: 5, dropped: 0, rate: 2.345, on: true, want: '5 lines · 2.3/s' },
    { lines: 5, dropped: 0, rate: 12.6, on: true, want: '5 lines · 13/s' },
    { lines: 5, dropped: 0, rate: 3, on: false, want: '5 lines' },
    { lines: 2000, dropped: 0, rate: 0, on: true, want: '2,000 lines · showing newest 2,000' },
    { lines: 40, dropped: 7, rate: 0, on: false, want: '40 lines · showing newest 40 · 7 dropped' },
  ])('$want', ({ lines, dropped, rate, on, want }) => {
    expect(tailStatus(lines, dropped, rate, on)).toBe(want);
  });

  it('rates over five seconds', () => {
    const samples: RateSample[] = [{ at: 0, count: 50 }, { at: 4000, count: 10 }, { at: 6000, count: 5 }];
    expect(rateOf(samples, 6000)).toBe(3); // the first sample is out of the window
    expect(samples.length).toBe(2);
  });

  it('splits stream fields', () => {
    expect(streamList(' a, b\n\n c ,, ')).toEqual(['a', 'b', 'c']);
    expect(streamList(Array.from({ length: 120 }, (_, i) => `s${i}`).join(',')).length).toBe(100);
  });

  it('keys a target by what it tails', () => {
    const t = { profile: 'p', region: 'r', groupArns: ['a'], filterPattern: ' x ' };
    expect(targetKey(t)).toBe(targetKey({ ...t, filterPattern: 'x', streamNames: [] }));
    expect(targetKey(t)).not.toBe(targetKey({ ...t, filterPattern: 'y' }));
    expect(targetKey(null)).toBe('');
  });
});
