import { describe, expect, it } from 'vitest';
import { ResultCache } from './cache';
import { errorText } from './errorText';
import { parseResourceSettings } from './resourceSettings';
import { runPool } from './runPool';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

describe('result cache', () => {
  it.each<[string, number, number | undefined, number, number]>([
    // name, ttl setting, minimum, age of the entry (s), expected fetches for the second read
    ['fresh entry is reused', 300, undefined, 10, 1],
    ['stale entry refetches', 60, undefined, 61, 2],
    ['off means every read fetches', 0, undefined, 0, 2],
    ['off stays off with a minimum', 0, 900, 0, 2],
    ['minimum raises a short ttl', 60, 900, 600, 1],
  ])('%s', async (_name, ttl, min, age, fetches) => {
    let count = 0;
    const cache = new ResultCache(() => ttl);
    const fetch = async () => ++count;
    await cache.cached(['k'], fetch, false, 1000, min);
    await cache.cached(['k'], fetch, false, 1000 + age * 1000, min);
    expect(count).toBe(fetches);
  });

  it('a forced read joins the request in flight', async () => {
    const cache = new ResultCache(() => 300);
    const d = deferred<string>();
    let count = 0;
    const first = cache.cached(['a'], () => (count++, d.promise), false, 0);
    const second = cache.cached(['a'], () => (count++, Promise.resolve('other')), true, 0);
    expect(second).toBe(first);
    d.resolve('v');
    await expect(second).resolves.toBe('v');
    expect(count).toBe(1);
  });

  it('a failed refresh keeps the earlier value', async () => {
    const cache = new ResultCache(() => 300);
    await cache.cached(['a'], async () => 'old', false, 0);
    await expect(cache.cached(['a'], async () => Promise.reject('down'), true, 1000)).rejects.toBe('down');
    await expect(cache.cached(['a'], async () => 'new', false, 2000)).resolves.toBe('old');
  });

  it('invalidate drops settled entries under a prefix only', async () => {
    const cache = new ResultCache(() => 300);
    let n = 0;
    await cache.cached(['ec2', 'p', 'r'], async () => ++n, false, 0);
    await cache.cached(['ecs', 'p', 'r'], async () => ++n, false, 0);
    cache.invalidate(['ec2', 'p']);
    await expect(cache.cached(['ec2', 'p', 'r'], async () => ++n, false, 1)).resolves.toBe(3);
    await expect(cache.cached(['ecs', 'p', 'r'], async () => ++n, false, 1)).resolves.toBe(2);
  });

  it.each<[string | null, { ttlSeconds: number; preload: boolean }]>([
    [null, { ttlSeconds: 300, preload: true }],
    ['{"ttlSeconds":0,"preload":false}', { ttlSeconds: 0, preload: false }],
    ['{"ttlSeconds":42,"preload":"yes"}', { ttlSeconds: 300, preload: true }],
    ['not json', { ttlSeconds: 300, preload: true }],
  ])('resource settings %j', (raw, expected) => expect(parseResourceSettings(raw)).toEqual(expected));
});

describe('runPool', () => {
  it.each<[number, number, number]>([
    [10, 3, 3],
    [2, 4, 2],
    [0, 4, 0],
  ])('%d items with %d workers run at most %d at a time', async (items, workers, peak) => {
    let running = 0;
    let max = 0;
    const done: number[] = [];
    await runPool(Array.from({ length: items }, (_, i) => i), workers, async (i) => {
      running++;
      max = Math.max(max, running);
      await new Promise((r) => setTimeout(r, 0));
      running--;
      if (i === 1) throw new Error('one failure is ignored');
      done.push(i);
    });
    expect(max).toBe(peak);
    expect(done).toHaveLength(Math.max(0, items - (items > 1 ? 1 : 0)));
  });
});

describe('small helpers', () => {
  it.each<[unknown, string]>([
    ['Access denied.', 'Access denied.'],
    [new Error('boom'), 'boom'],
    [new Error(''), 'fallback'],
    [42, 'fallback'],
  ])('errorText(%j)', (error, text) => expect(errorText(error, 'fallback')).toBe(text));
});
