import { describe, expect, it } from 'vitest';
import type { ObjectListing } from './commands';
import { globSearch, listAllKeys, type GlobListing } from './globSearch';

// A bucket held in memory, listed the way S3 lists: one level with "/" as delimiter, or every key
// under a prefix in pages of at most maxKeys with an opaque token.
function bucket(keys: string[]) {
  const sorted = [...keys].sort();
  const calls = { level: [] as string[], page: [] as [string, number][] };
  const entry = (key: string, isFolder: boolean) => ({ key, is_folder: isFolder, size: 1, last_modified: '' });
  const listing: GlobListing = {
    async listLevel(prefix) {
      calls.level.push(prefix);
      const seen = new Set<string>();
      const objects = [];
      for (const k of sorted.filter((k) => k.startsWith(prefix))) {
        const slash = k.indexOf('/', prefix.length);
        if (slash < 0) objects.push(entry(k, false));
        else if (!seen.has(k.slice(0, slash + 1))) {
          seen.add(k.slice(0, slash + 1));
          objects.push(entry(k.slice(0, slash + 1), true));
        }
      }
      return { success: true, message: '', objects };
    },
    async listPage(prefix, token, maxKeys) {
      calls.page.push([prefix, maxKeys]);
      const under = sorted.filter((k) => k.startsWith(prefix));
      const from = token ? Number(token) : 0;
      const next = from + maxKeys < under.length ? String(from + maxKeys) : null;
      return { success: true, message: '', objects: under.slice(from, from + maxKeys).map((k) => entry(k, k.endsWith('/'))), next_continuation_token: next };
    },
  };
  return { listing, calls };
}

describe('glob search', () => {
  it.each([
    ['logs/*.gz', ['logs/a.gz', 'logs/b.gz', 'logs/x/c.gz', 'logs/d.txt'], ['logs/a.gz', 'logs/b.gz']],
    ['{a,{b,c}}', ['a', 'b', 'c', 'd'], ['a', 'b', 'c']],
    ['a{b', ['a{b', 'ab'], ['a{b']],
    ['logs/{2023,2024}/', ['logs/2023/x.gz', 'logs/2024/y/z.gz', 'logs/2025/q'], ['logs/2023/', 'logs/2024/']],
    ['a/*/b/**.json', ['a/x/b/m.json', 'a/x/b/deep/n.json', 'a/x/y/b/o.json', 'a/y/b/p.txt'], ['a/x/b/deep/n.json', 'a/x/b/m.json']],
    ['data/*/', ['data/one/f', 'data/two/g', 'data/h'], ['data/one/', 'data/two/']],
  ])('%s', async (pattern, keys, want) => {
    const { listing } = bucket(keys);
    const result = await globSearch(pattern, listing);
    expect(result.objects.map((o) => o.key).sort()).toEqual(want);
    expect(result.limited).toBe(false);
  });

  it('walks folder segments with one-level listings and scans only under the reached prefixes', async () => {
    const { listing, calls } = bucket(['a/x/b/m.json', 'a/y/c/n.json', 'z/q.json']);
    await globSearch('a/*/b/**.json', listing);
    expect(calls.level).toEqual(['a/']);
    expect(calls.page.map(([p]) => p)).toEqual(['a/x/b/', 'a/y/b/']);
  });

  it('stops after the page passing 5,000 scanned keys and says the result is limited', async () => {
    const keys = Array.from({ length: 6_500 }, (_, i) => `k/${String(i).padStart(5, '0')}.gz`);
    const { listing, calls } = bucket(keys);
    const result = await globSearch('k/*.gz', listing);
    expect(result.limited).toBe(true);
    expect(result.objects).toHaveLength(5_000);
    expect(calls.page.map(([, max]) => max)).toEqual([1000, 1000, 1000, 1000, 1000]);
  });

  it('fails with the listing message', async () => {
    const failing: GlobListing = {
      listLevel: async () => ({ success: false, message: '', objects: [] }) as ObjectListing,
      listPage: async () => ({ success: false, message: 'denied', objects: [] }) as ObjectListing,
    };
    await expect(globSearch('x/*/y', failing)).rejects.toThrow('Pattern search failed');
    await expect(globSearch('x*', failing)).rejects.toThrow('denied');
  });

  it('lists every key under a folder to the end of its pages', async () => {
    const keys = Array.from({ length: 1_500 }, (_, i) => `f/${i}`);
    const { listing } = bucket([...keys, 'g/1']);
    expect(await listAllKeys('f/', listing.listPage)).toHaveLength(1_500);
  });
});

describe('paged listings refuse a token met before', () => {
  // A peer that answers page 1 with the token of page 0 again, or names the same token for ever.
  it.each([
    ['repeated', (token: string | null) => (token ? 't1' : 't1')],
    ['alternating', (token: string | null) => (token === 't1' ? 't2' : 't1')],
  ])('%s tokens end the listing with a sentence, never as complete', async (_name, next) => {
    let calls = 0;
    const listPage: GlobListing['listPage'] = async (_prefix, token) => {
      calls++;
      return { success: true, message: '', objects: [{ key: `k${calls}`, is_folder: false, size: 1, last_modified: '' }], next_continuation_token: next(token) };
    };
    await expect(listAllKeys('p/', listPage)).rejects.toThrow(/S3 sent a continuation token it had already sent, after \d+ keys/);
    expect(calls).toBeLessThanOrEqual(3);
  });
});
