import { describe, expect, it } from 'vitest';
import { kindOfKey, parseFavouriteUri, readFavourites } from './favouritesModel';
import { EMPTY_HISTORY, entryUri, historyStepOf, recordPlace, stepHistory, type History } from './historyModel';
import { folderTree, moveOutcome, moveProblem, type FolderNode } from './moveModel';
import { restoreTarget, trashCopyOf } from './operations';
import { objectOf } from './s3Model';

const place = (prefix: string, fileKey: string | null = null, accountId = 'aws-profile:p:b') => ({ accountId, prefix, fileKey });

describe('history', () => {
  it('appends folders, steps back and forward, and drops the entries after a new place', () => {
    let h: History = EMPTY_HISTORY;
    for (const p of ['', 'a/', 'a/b/']) h = recordPlace(h, place(p));
    expect(h.index).toBe(2);
    h = stepHistory(h, -1)!;
    h = stepHistory(h, -1)!;
    expect(h.entries[h.index].prefix).toBe('');
    expect(stepHistory(h, -1)).toBeNull();
    h = recordPlace(h, place('c/'));
    expect(h.entries.map((e) => e.prefix)).toEqual(['', 'c/']);
  });

  it('replaces the file of the current folder unless a link asked for a new entry', () => {
    let h = recordPlace(EMPTY_HISTORY, place('a/'));
    h = recordPlace(h, place('a/', 'a/x.txt'));
    expect(h.entries).toEqual([place('a/', 'a/x.txt')]);
    expect(recordPlace(h, place('a/', 'a/x.txt'))).toBe(h);
    expect(recordPlace(h, place('a/', 'a/y.txt'), true).entries.length).toBe(2);
  });

  it('opens an entry by its encoded URI', () => {
    expect(entryUri(place('a b/', 'a b/c#d.txt'), 'b')).toBe('s3://b/a%20b/c%23d.txt');
  });

  it.each([
    [{ key: '[', ctrlKey: true }, -1],
    [{ key: ']', metaKey: true }, 1],
    [{ key: '[' }, null],
    [{ button: 3 }, -1],
    [{ button: 4 }, 1],
    [{ button: 0 }, null],
  ])('%j steps %s', (e, step) => {
    expect(historyStepOf(e)).toBe(step);
  });
});

const entry = (key: string) => objectOf({ key, is_folder: key.endsWith('/'), size: 1, last_modified: '' });
const names = (n: FolderNode): unknown => [n.name, n.children.map(names)];

describe('move', () => {
  it('builds the tree from folders and the folders of keys, sorted by name', () => {
    const tree = folderTree(['z/', 'a/b/c.txt', 'top.txt', 'a/'].map(entry));
    expect(names(tree)).toEqual(['Root', [['a', [['b', []]]], ['z', []]]]);
  });

  it.each([
    [{ key: 'x/', isFolder: true }, 'x/y/', 'folderIntoItself'],
    [{ key: 'x/', isFolder: true }, 'x/', 'folderIntoItself'],
    [{ key: 'd/a.txt', isFolder: false }, 'd/', 'same'],
    [{ key: 'x/', isFolder: true }, '', 'same'],
    [{ key: 'a.txt', isFolder: false }, 'a.txt/', 'fileIntoItself'],
    [{ key: 'd/a.txt', isFolder: false }, 'e/', null],
    [{ key: 'xy/', isFolder: true }, 'x/', null],
  ])('%j into %j: %s', (item, dest, problem) => {
    expect(moveProblem(item, dest)).toBe(problem);
  });

  it('sums up the outcome', () => {
    expect(moveOutcome(2, [], '').text).toBe('Successfully moved 2 items to "root"');
    expect(moveOutcome(0, [{ name: 'a', reason: 'r' }], 'd/').text).toBe('Failed to move items: a: r');
    expect(moveOutcome(1, [{ name: 'a', reason: 'r' }], 'd/').text).toBe('Moved 1 item successfully, but 1 failed');
  });
});

describe('trash', () => {
  it('keeps the original key in metadata and restores from it, else from the trash key', () => {
    const copy = trashCopyOf('docs/a.txt', new Date(0));
    expect(copy.key).toBe('.trash/docs/a.txt');
    expect(restoreTarget(copy.key, copy.metadata)).toBe('docs/a.txt');
    expect(restoreTarget('.trash/docs/a.txt', null)).toBe('docs/a.txt');
    expect(restoreTarget('.trash/x', { 'Original-Path': 'y/x' })).toBe('y/x');
  });
});

describe('favourites', () => {
  it.each([
    ['logs/**/*.gz', 'glob'],
    ['', 'prefix'],
    ['a/', 'prefix'],
    ['a/b.txt', 'object'],
  ])('%j is a %s', (key, kind) => {
    expect(kindOfKey(key)).toBe(kind);
  });

  it.each([
    ['http://x/', 'Start with s3://bucket/ — for example s3://my-bucket/data/'],
    ['s3://', 'Add a bucket name after s3://'],
    ['s3://My_Bucket/', 'Bucket names use 3–63 lowercase letters, numbers, dots or hyphens, and start and end with a letter or number.'],
    ['s3://192.168.1.1/', 'Bucket names use 3–63 lowercase letters, numbers, dots or hyphens, and start and end with a letter or number.'],
    ['s3://bucket', 'Add “/” after the bucket name, then an optional path or pattern.'],
    ['s3://bucket/a\u0007b', 'The path contains control characters.'],
    [`s3://bucket/${'é'.repeat(513)}`, 'S3 keys are limited to 1,024 bytes.'],
  ])('refuses %j', (uri, error) => {
    expect(parseFavouriteUri(uri)).toEqual({ ok: false, error });
  });

  it('reads a stored list, completing what is missing and dropping what cannot be read', () => {
    const list = readFavourites([{ id: '1', bucket: 'b', key: 'logs/*.gz' }, { id: 2, bucket: 'b', key: 'x' }, { id: '3', bucket: 'b', key: 'd', isFolder: true }]);
    expect(list.map((f) => [f.id, f.kind, f.uri, f.name])).toEqual([['1', 'glob', 's3://b/logs/*.gz', '*.gz'], ['3', 'prefix', 's3://b/d', 'd']]);
  });
});
