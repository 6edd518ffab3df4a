import { describe, expect, it } from 'vitest';
import {
  ListingCache,
  fileKind,
  listingKey,
  nameOfKey,
  objectOf,
  parentPrefix,
  parseAddress,
  previewPlan,
  sameListing,
  sortListing,
  splitPreview,
  visibleObjects,
  encodedUri,
  nextSort,
  readListSort,
  sortObjects,
  readBucketCache,
  storedBucketCache,
  withBucketEntry,
} from './s3Model';

describe('objects', () => {
  it.each([
    ['photo.JPG', 'image'], ['a.tar.gz', 'zip'], ['data.pq', 'parquet'], ['Dockerfile', 'unknown'], ['x.dockerfile', 'text'], ['notes.csv', 'unknown'],
  ])('kind of %s is %s', (name, kind) => expect(fileKind(name)).toBe(kind));

  it.each([['a/b/c.txt', 'c.txt'], ['a/b/', 'b'], ['top', 'top'], ['x/', 'x']])('name of %s', (key, name) => expect(nameOfKey(key)).toBe(name));

  it('reads an answer entry, with an unparsable date as 0', () => {
    expect(objectOf({ key: 'd/', is_folder: true, size: 9, last_modified: '' })).toEqual({ key: 'd/', name: 'd', size: 0, type: 'folder', lastModified: 0, isFolder: true });
    expect(objectOf({ key: 'd/x.png', is_folder: false, size: 5, last_modified: '2024-01-02T03:04:05Z' }).lastModified).toBe(Date.UTC(2024, 0, 2, 3, 4, 5));
  });

  it('sorts folders first, then by name; hides the trash only at an unsearched root', () => {
    const o = (key: string, isFolder = false) => objectOf({ key, is_folder: isFolder, size: 1, last_modified: '' });
    const list = [o('b.txt'), o('z/', true), o('.trash/', true), o('a.txt')];
    expect(sortListing(list).map((x) => x.key)).toEqual(['.trash/', 'z/', 'a.txt', 'b.txt']);
    expect(visibleObjects(list, '', false).map((x) => x.key)).not.toContain('.trash/');
    expect(visibleObjects(list, '', true)).toHaveLength(4);
    expect(visibleObjects(list, 'p/', false)).toHaveLength(4);
  });

  it('compares listings by key, folder flag and file size and time', () => {
    const a = [objectOf({ key: 'f', is_folder: false, size: 1, last_modified: '' })];
    expect(sameListing(a, [{ ...a[0] }])).toBe(true);
    expect(sameListing(a, [{ ...a[0], size: 2 }])).toBe(false);
    expect(sameListing(a, [])).toBe(false);
  });

  it.each([['', ''], ['a/', ''], ['a/b/', 'a/'], ['a/b/c/', 'a/b/']])('parent of %j is %j', (p, up) => expect(parentPrefix(p)).toBe(up));
});

describe('listing cache', () => {
  it('keeps the most recently used entries and drops one bucket of one account', () => {
    const cache = new ListingCache(2);
    const k = (p: string, b = 'b') => listingKey('acc', b, p, null);
    cache.set(k('1'), { objects: [], notice: null });
    cache.set(k('2'), { objects: [], notice: null });
    cache.get(k('1'));
    cache.set(k('3'), { objects: [], notice: 'n' });
    expect([cache.has(k('1')), cache.has(k('2')), cache.has(k('3'))]).toEqual([true, false, true]);
    cache.set(k('1', 'other'), { objects: [], notice: null });
    cache.dropBucket('acc', 'b');
    expect(cache.has(k('3'))).toBe(false);
    expect(cache.has(k('1', 'other'))).toBe(true);
  });

  it('keys searches apart from prefixes', () => {
    expect(listingKey('a', 'b', 'x/', { query: 'x', glob: true })).toBe('a\0b\0glob:x');
    expect(listingKey('a', 'b', 'x/', null)).toBe('a\0b\0prefix:x/');
  });
});

describe('addresses', () => {
  it.each([
    ['data/2024/', 'address', { bucket: 'b', key: 'data/2024/', glob: false, explicitPrefix: true }],
    ['s3://b/logs/*.gz', 'address', { bucket: 'b', key: 'logs/*.gz', glob: true, literalPrefix: 'logs/' }],
    ['S3://other//x.txt', 'address', { bucket: 'other', key: 'x.txt', explicitPrefix: false }],
    ['s3://b/a%20b.txt', 'url', { key: 'a b.txt', glob: false }],
    ['s3://b', 'url', { key: '', explicitPrefix: true }],
  ] as const)('%s (%s)', (text, mode, want) => expect(parseAddress(text, mode, 'b')).toMatchObject({ kind: 'parsed', ...want }));

  it.each([
    ['s3://b/x?y', 'url'], ['s3://b/%E0%A4', 'url'], ['s3://b/%07', 'url'], ['s3://B_ad/x', 'url'], ['http://b/x', 'address'], ['s3:///x', 'url'],
    ['logs/\u0007x/', 'address'], ['s3://b/a\u0000b', 'address'], ['data/\u007f', 'address'],
  ] as const)('%s (%s) is invalid', (text, mode) => expect(parseAddress(text, mode, 'b').kind).toBe('invalid'));

  it('encodes each path segment', () => expect(encodedUri('b', 'a b/c#d')).toBe('s3://b/a%20b/c%23d'));
});

describe('previews', () => {
  const MiB = 1024 * 1024;
  it.each([
    [{ type: 'unknown', size: 150 * MiB }, { how: 'bytes', maxBytes: 65_536, complete: false }],
    [{ type: 'unknown', size: 8 * MiB }, { how: 'bytes', maxBytes: null, complete: true }],
    [{ type: 'text', size: 50 * MiB }, { how: 'text', maxBytes: null }],
    [{ type: 'text', size: 101 * MiB }, { how: 'bytes', maxBytes: 65_536, complete: false }],
    [{ type: 'image', size: 10 }, { how: 'media', maxBytes: null }],
    [{ type: 'parquet', size: 10 }, { how: 'parquet' }],
  ] as const)('%o reads %o', (o, plan) => expect(previewPlan(o)).toEqual(plan));

  it('splits the compression flag from the content and refuses an empty answer', () => {
    const r = splitPreview(new Uint8Array([1, 65, 66]).buffer);
    expect(r.compression).toBe('gzip');
    expect([...r.bytes]).toEqual([65, 66]);
    expect(splitPreview(new Uint8Array([9]).buffer).compression).toBe('none');
    expect(() => splitPreview(new ArrayBuffer(0))).toThrow('Preview response was empty.');
  });
});

describe('profile bucket cache', () => {
  const entry = { profile: 'dev', region: 'eu-west-1', buckets: ['logs', 'logs', 'Bad_Name', 'ab'], lastVerifiedAt: 5 };
  it('reads a good cache, dropping bad bucket names and repeats', () => {
    expect(readBucketCache({ version: 1, profiles: { dev: entry } })).toEqual({ dev: { ...entry, buckets: ['logs'] } });
  });

  it.each([
    ['another version', { version: 2, profiles: { dev: entry } }],
    ['profiles not an object', { version: 1, profiles: [] }],
    ['a key that is not its profile', { version: 1, profiles: { other: entry } }],
    ['a bad region', { version: 1, profiles: { dev: { ...entry, region: 'eu west' } } }],
    ['no time', { version: 1, profiles: { dev: { ...entry, lastVerifiedAt: null } } }],
    ['not JSON data', 'x'],
  ])('treats %s as empty', (_, raw) => expect(readBucketCache(raw)).toEqual({}));

  it('never writes a profile with a bad name, and stores what it reads back', () => {
    const good = withBucketEntry({}, { ...entry, buckets: ['logs'] });
    expect(withBucketEntry(good, { ...entry, profile: '-x' })).toBe(good);
    expect(readBucketCache(JSON.parse(storedBucketCache(good)))).toEqual(good);
  });
});

describe('list order', () => {
  const o = (key: string, size: number, isFolder = false) => ({ ...objectOf({ key, is_folder: isFolder, size, last_modified: '' }), size });
  const list = [o('b.txt', 5), o('a.png', 5), o('d/', 0, true), o('c.txt', 9)];
  it.each([
    [{ field: 'name', order: 'asc' }, ['d/', 'a.png', 'b.txt', 'c.txt']],
    [{ field: 'name', order: 'desc' }, ['d/', 'c.txt', 'b.txt', 'a.png']],
    [{ field: 'size', order: 'desc' }, ['d/', 'c.txt', 'a.png', 'b.txt']],
    [{ field: 'type', order: 'asc' }, ['d/', 'a.png', 'b.txt', 'c.txt']],
  ] as const)('%o', (sort, keys) => expect(sortObjects(list, sort).map((x) => x.key)).toEqual(keys));

  it.each([
    [{ field: 'name', order: 'asc' }, 'name', { field: 'name', order: 'desc' }],
    [{ field: 'name', order: 'asc' }, 'date', { field: 'date', order: 'desc' }],
    [{ field: 'size', order: 'desc' }, 'type', { field: 'type', order: 'asc' }],
  ] as const)('from %o a click on %s', (cur, field, want) => expect(nextSort(cur, field)).toEqual(want));

  it('reads only a well-formed stored order', () => {
    expect(readListSort({ field: 'size', order: 'desc' })).toEqual({ field: 'size', order: 'desc' });
    expect(readListSort({ field: 'owner', order: 'asc' })).toBeUndefined();
  });
});
