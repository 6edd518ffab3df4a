import { describe, expect, it } from 'vitest';
import type { Column } from './column';
import { jsonKeys, rectToJson, rectToTsv } from './copying';
import { csvField, csvFileName, toCsv } from './csv';
import { carrySelection, moveSelection, type Selection } from './selection';
import { sortRows } from './sorting';

type Row = { id: string; name: unknown; n: unknown };
const col = (id: string, label = id, value = (r: Row) => (r as never)[id]): Column<Row> => ({ id, label, value });

describe('sorting', () => {
  const rows: Row[] = [
    { id: 'a', name: 'b10', n: 3 },
    { id: 'b', name: null, n: null },
    { id: 'c', name: 'b9', n: 10 },
    { id: 'd', name: '', n: 1 },
    { id: 'e', name: 'B9', n: 10 },
  ];
  it.each<[string, 'asc' | 'desc', string[]]>([
    ['n', 'desc', ['c', 'e', 'a', 'd', 'b']],
    ['n', 'asc', ['d', 'a', 'c', 'e', 'b']],
    ['name', 'asc', ['c', 'e', 'a', 'b', 'd']],
    ['name', 'desc', ['a', 'c', 'e', 'b', 'd']],
  ])('%s %s keeps empties last and is stable', (id, dir, order) => {
    expect(sortRows(rows, col(id), dir).map((r) => r.id)).toEqual(order);
  });

  it('compares dates, booleans and big integers by value', () => {
    const c: Column<{ v: unknown }> = { id: 'v', label: 'v', value: (r) => r.v };
    expect(sortRows([{ v: new Date(2000, 1) }, { v: new Date(1990, 1) }], c, 'asc').map((r) => (r.v as Date).getFullYear())).toEqual([1990, 2000]);
    expect(sortRows([{ v: true }, { v: false }], c, 'asc').map((r) => r.v)).toEqual([false, true]);
    expect(sortRows([{ v: 10n }, { v: 9n }], c, 'asc').map((r) => r.v)).toEqual([9n, 10n]);
  });
});

describe('copying', () => {
  const rows: Row[] = [
    { id: '1', name: 'a\tb\nc', n: null },
    { id: '2', name: { k: 1 }, n: 2n ** 60n },
  ];
  const cols = [col('name'), col('n')];

  it('a rectangle copies tab-separated text with runs of tabs and newlines as one space', () => {
    expect(rectToTsv(rows, cols, { top: 0, bottom: 0, left: 0, right: 1 }, true)).toBe('name\tn\na b c\tNULL');
  });

  it('copies a single cell as JSON', () => {
    expect(rectToJson(rows, cols, { top: 1, bottom: 1, left: 0, right: 0 })).toBe('{\n  "k": 1\n}');
  });

  it('keys duplicate labels by id and numbers them when still not unique', () => {
    expect(jsonKeys([col('id1', 'name'), col('id2', 'name'), col('x', 'other')])).toEqual(['name (id1)', 'name (id2)', 'other']);
    expect(jsonKeys([col('a', 'n'), col('a', 'n')])).toEqual(['n (a)', 'n (a) #2']);
  });

  it('turns big integers into numbers only within the safe range', () => {
    const json = JSON.parse(rectToJson([{ id: '', name: 5n, n: 2n ** 60n }], cols, { top: 0, bottom: 0, left: 0, right: 1 }));
    expect(json).toEqual([{ name: 5, n: '1152921504606846976' }]);
  });
});

describe('CSV', () => {
  it.each<[string, string]>([
    ['plain', 'plain'],
    [' x', '" x"'],
    ['x ', '"x "'],
    ['', '""'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
  ])('field %j', (text, field) => expect(csvField(text)).toBe(field));

  it('writes an absent value as an empty field and ends every line with CR LF', () => {
    expect(toCsv([{ id: '1', name: null, n: '' }], [col('name'), col('n')])).toBe('name,n\r\n,""\r\n');
  });

  it.each<[string, string]>([
    ['S3 objects / 2024', 'S3_objects_2024.csv'],
    ['///', 'export.csv'],
    ['a.b-c_d', 'a.b-c_d.csv'],
  ])('file name for %j', (name, file) => expect(csvFileName(name)).toBe(file));
});

describe('selection', () => {
  const at = (row: number, col: number): Selection => ({ active: { row, col }, anchor: { row, col } });
  it.each<[string, { key: string; shift?: boolean; mod?: boolean }, Selection | null]>([
    ['down', { key: 'ArrowDown' }, at(6, 2)],
    ['shift down extends', { key: 'ArrowDown', shift: true }, { active: { row: 6, col: 2 }, anchor: { row: 5, col: 2 } }],
    ['home', { key: 'Home' }, at(5, 0)],
    ['mod end', { key: 'End', mod: true }, at(99, 3)],
    ['page down by visible rows minus one', { key: 'PageDown' }, at(14, 2)],
    ['page up stops at the top', { key: 'PageUp' }, at(0, 2)],
    ['other key', { key: 'x' }, null],
  ])('%s', (_name, k, expected) => {
    expect(moveSelection(at(5, 2), { shift: false, mod: false, ...k }, 100, 4, 10)).toEqual(expected);
  });

  it('follows the active row by identity when the rows change, and resets when it is gone', () => {
    const before = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    const after = [{ id: 'z' }, { id: 'c' }, { id: 'b' }];
    const id = (r: { id: string }) => r.id;
    expect(carrySelection(at(1, 3), before, after, id)).toEqual({ selection: at(2, 3), kept: true });
    expect(carrySelection(at(0, 3), before, after, id)).toEqual({ selection: at(0, 0), kept: false });
  });
});
