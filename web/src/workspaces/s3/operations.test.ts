import { describe, expect, it } from 'vitest';
import { checkRename, customSeconds, deleteObjectError, deleteQuestion, folderNameOf, freeCopyName, movedKey, splitExtension } from './operations';
import { objectOf } from './s3Model';

describe('object operations', () => {
  it.each([
    ['a.txt', ['a.txt', 'a copy 1.txt'], 'a copy 2.txt'],
    ['a.txt', [], 'a.txt'],
    ['archive.tar.gz', ['archive.tar.gz'], 'archive.tar copy 1.gz'],
    ['.env', ['.env'], '.env copy 1'],
    ['docs', ['docs'], 'docs copy 1'],
  ])('a copy of %s beside %j is %s', async (name, present, want) => {
    const asked: string[] = [];
    const got = await freeCopyName(name, async (c) => (asked.push(c), present.includes(c)));
    expect(got).toBe(want);
    expect(asked[asked.length - 1]).toBe(want);
  });

  it('splits at the last dot', () => expect(splitExtension('x.tar.gz')).toEqual({ base: 'x.tar', extension: '.gz' }));

  it.each([['new', 'new'], ['a/b/', 'ab']])('folder name %s', (typed, want) => expect(folderNameOf(typed)).toBe(want));
  it('refuses a folder name of slashes only', () => expect(() => folderNameOf('//')).toThrow('Invalid folder name.'));

  it.each([
    ['a.txt', 'a.txt', { ok: false, alert: 'Name is the same as the current name.' }],
    ['a.txt', '  ', { ok: false, alert: 'Please enter a valid name.' }],
    ['a.txt', ' b.txt ', { ok: true, name: 'b.txt' }],
  ])('rename %s to %j', (current, typed, want) => expect(checkRename(current, typed)).toEqual(want));

  it('moves entries of a renamed folder by their first occurrence of the old folder key', () => {
    expect(movedKey('p/docs/sub/docs/x', 'p/docs/', 'p/papers/')).toBe('p/papers/sub/docs/x');
  });

  it('asks before deleting, permanently in the trash', () => {
    const one = [objectOf({ key: 'a.txt', is_folder: false, size: 1, last_modified: '' })];
    expect(deleteQuestion(one, false)).toBe('Are you sure you want to delete "a.txt"? This cannot be undone.');
    expect(deleteQuestion([...one, ...one], true)).toBe('Are you sure you want to permanently delete 2 items? This cannot be undone.');
  });

  it.each([
    ['NoSuchKey: gone', 'Object does not exist'],
    ['AccessDenied', 'Access denied to bucket'],
    ['boom', 'Failed to delete object: boom'],
  ])('delete error %s', (message, want) => expect(deleteObjectError(message)).toBe(want));

  it.each([
    [['0', '1', '0'], 3_600],
    [['0', '0', '0'], 0],
    [['x', '', '30'], 1_800],
    [['1', '0', '0'], 86_400],
  ])('custom duration %j is %d s', ([d, h, m], want) => expect(customSeconds(d, h, m)).toBe(want));
});
