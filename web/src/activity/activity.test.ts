import { describe, expect, it } from 'vitest';
import { actionLabel, exportFileName, pagingControls, pagingReducer, pathText, queryFilters, sizeText, statusText, type ActivityEntry } from './activityModel';

const entry = (e: Partial<ActivityEntry>): ActivityEntry => ({ id: 1, timestamp: '', action_type: 'upload', status: 'success', ...e });

describe('activity log model', () => {
  it.each<[Partial<ActivityEntry>, string]>([
    [{ object_path_before: 'a.txt', object_path_after: 'docs/a.txt' }, 'a.txt → docs/a.txt'],
    [{ object_path_before: 'a.txt', object_path_after: 'a.txt' }, 'a.txt'],
    [{ object_path_after: 'new.txt' }, 'new.txt'],
  ])('path %j', (e, text) => expect(pathText(entry(e))).toBe(text));

  it.each<[Partial<ActivityEntry>, string]>([
    [{ status: 'unknown', error_message: 'timeout' }, 'Outcome unknown: timeout'],
    [{ status: 'failed', error_message: 'denied' }, 'Failed: denied'],
    [{ status: 'failed' }, 'Failed'],
    [{ status: 'success' }, 'Success'],
  ])('status %j', (e, text) => expect(statusText(entry(e))).toBe(text));

  it.each<[Partial<ActivityEntry>, string]>([
    [{ file_size: 1536 }, '1.5 KB'],
    [{ file_size: 0 }, '0 B'],
    [{ file_size: null }, ''],
    [{}, ''],
  ])('size %j', (e, text) => expect(sizeText(entry(e))).toBe(text));

  it.each<[string, string]>([
    ['valkey_zadd', 'Valkey add sorted-set members'],
    ['foo_bar', 'foo bar'],
  ])('action %s', (a, label) => expect(actionLabel(a)).toBe(label));

  it.each<[number, number, object]>([
    [0, 100, { shown: true, previousDisabled: true, nextDisabled: false }],
    [1, 37, { shown: true, previousDisabled: false, nextDisabled: true }],
    [0, 37, { shown: false, previousDisabled: true, nextDisabled: true }],
  ])('paging on page %d with %d rows', (page, rows, expected) => expect(pagingControls(page, rows)).toEqual(expected));

  it('changing filters or scope returns to the first page', () => {
    const s = { page: 3, filters: {}, scope: '' };
    expect(pagingReducer(s, { type: 'filters', filters: { search: 'x' } }).page).toBe(0);
    expect(pagingReducer(s, { type: 'scope', scope: 'c1' }).page).toBe(0);
    expect(pagingReducer(s, { type: 'page', page: 4 }).page).toBe(4);
  });

  it('sends only the set filters and names exports by the UTC date', () => {
    expect(queryFilters({ action_type: '', status: 'failed', search: '  ', bucket: 'b' })).toEqual({ status: 'failed', bucket: 'b' });
    expect(exportFileName('csv', new Date(Date.UTC(2026, 11, 31, 23, 30)))).toBe('activity-log-2026-12-31.csv');
  });
});
