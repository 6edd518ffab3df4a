import { describe, expect, it } from 'vitest';
import { visibleSegment } from '../../lib/visibleText';
import { addPage, countText, filterObjects, firstPage, nearEnd, RepeatedToken } from './folderListing';
import type { S3Object } from './s3Model';

const file = (key: string): S3Object => ({ key, name: key.split('/').pop() as string, size: 1, type: 'text', lastModified: 0, isFolder: false });
const keys = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => file(`many/k${String(from + i).padStart(5, '0')}`));

describe('a folder listed page by page', () => {
  it('adds each page once, keeps the order and ends on the page without a token', () => {
    let pages = firstPage(keys(0, 1000), 't1');
    pages = addPage(pages, 't1', keys(1000, 2000), 't2');
    // A page that repeats keys already loaded (a listing that moved under us) adds only the new ones.
    pages = addPage(pages, 't2', [...keys(1990, 2000), ...keys(2000, 2500)], null);
    expect(pages.objects).toHaveLength(2500);
    expect(pages.objects.at(-1)?.key).toBe('many/k02499');
    expect(pages.next).toBeNull();
  });

  it.each([
    ['the token just used', 't1', ['t1']],
    ['a token used two pages before', 't1', ['t1', 't2']],
  ])('refuses a page whose next token is %s', (_, again, used) => {
    let pages = firstPage(keys(0, 10), used[0]);
    for (let i = 0; i < used.length - 1; i++) pages = addPage(pages, used[i], keys(10 * (i + 1), 10 * (i + 2)), used[i + 1]);
    expect(() => addPage(pages, used.at(-1) as string, keys(100, 110), again)).toThrow(RepeatedToken);
  });

  it.each([
    [1000, false, '1,000+ items'],
    [1000, true, '1,000 items'],
    [10000, true, '10,000 items'],
    [1, true, '1 item'],
    [1, false, '1+ items'],
    [0, true, '0 items'],
  ])('counts %i rows (complete: %s) as "%s"', (n, complete, text) => {
    expect(countText(n, complete)).toBe(text);
  });

  it.each([
    [0, 1000, false],
    [799, 1000, true],
    [998, 1000, true],
    [10, 0, true],
  ])('row %i of %i loaded is near the end: %s', (last, loaded, want) => {
    expect(nearEnd(last, loaded)).toBe(want);
  });

  it('filters by name, case-insensitive, and keeps every row for an empty filter', () => {
    const rows = [file('a/Report.csv'), file('a/notes.txt')];
    expect(filterObjects(rows, ' REP ').map((o) => o.key)).toEqual(['a/Report.csv']);
    expect(filterObjects(rows, '  ')).toBe(rows);
  });
});

describe('names with control characters', () => {
  it.each([
    ['bell\u0007.txt', 'bell\u2407.txt'],
    ['a\tb', 'a\u2409b'],
    ['line\nbreak', 'line\u240abreak'],
    ['nul\u0000', 'nul\u2400'],
    ['del\u007f', 'del\u2421'],
    ['plain name.txt', 'plain name.txt'],
    ['invoice\u202Efdp.exe', 'invoice⟨RLO⟩fdp.exe'],
    ['..', '“..”'],
  ])('%j is shown as %j', (name, shown) => {
    expect(visibleSegment(name)).toBe(shown);
  });
});
