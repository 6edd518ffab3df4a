import { describe, expect, it } from 'vitest';
import { firstRead, newerRead, olderLimit, olderRead, type StreamPage, type StreamReading } from './streamReader';

const page = (times: number[], backward: string | null = 'b1', forward: string | null = 'f1'): StreamPage => ({
  events: times.map((t) => ({ timestamp: t, message: `m${t}` })),
  nextBackwardToken: backward,
  nextForwardToken: forward,
});
const times = (r: StreamReading | null) => r?.events.map((e) => e.timestamp) ?? null;
const reading = (n: number, backward: string | null = 'b1'): StreamReading => ({
  events: Array.from({ length: n }, (_, i) => ({ timestamp: n - i, message: '' })),
  backward,
  forward: 'f1',
  capped: false,
});

describe('first read', () => {
  it.each([
    { name: 'events come newest first with both tokens', p: page([1, 2, 3]), want: { times: [3, 2, 1], backward: 'b1', forward: 'f1' } },
    { name: 'an empty stream keeps only the forward token', p: page([]), want: { times: [], backward: null, forward: 'f1' } },
  ])('$name', ({ p, want }) => {
    const r = firstRead(p);
    expect({ times: times(r), backward: r.backward, forward: r.forward }).toEqual(want);
  });
});

describe('older pages', () => {
  it.each([
    { name: 'a full page', r: reading(200), want: 200 },
    { name: 'near the cap', r: reading(9900), want: 100 },
    { name: 'at the cap', r: reading(10000), want: 0 },
    { name: 'without a token', r: reading(5, null), want: 0 },
  ])('limit: $name', ({ r, want }) => {
    expect(olderLimit(r)).toBe(want);
  });

  it.each([
    { name: 'go below, the token moves on', r: reading(2), p: page([-2, -1], 'b2'), want: { times: [2, 1, -1, -2], backward: 'b2', capped: false } },
    { name: 'an empty page ends the token', r: reading(2), p: page([], 'b2'), want: { times: [2, 1], backward: null, capped: false } },
    { name: 'a repeated token ends it', r: reading(2), p: page([0], 'b1'), want: { times: [2, 1, 0], backward: null, capped: false } },
    { name: 'the cap ends it', r: reading(4), p: page([-1, 0], 'b2'), want: { times: [4, 3, 2, 1, 0], backward: null, capped: true } },
  ])('$name', ({ r, p, want }) => {
    const out = olderRead(r, p, 5);
    expect({ times: times(out), backward: out.backward, capped: out.capped }).toEqual(want);
  });
});

describe('newer pages', () => {
  it('nothing newer changes nothing', () => {
    expect(newerRead(reading(2), page([], 'b9', 'f9'))).toBeNull();
  });
  it('newer events go on top, the oldest leave at the cap, the forward token is replaced', () => {
    const out = newerRead(reading(3), page([4, 5], 'b9', 'f2'), 4);
    expect(times(out)).toEqual([5, 4, 3, 2]);
    expect(out?.forward).toBe('f2');
    expect(out?.backward).toBe('b1');
  });
});
