import { describe, expect, it } from 'vitest';
import {
  COLUMN_CAP,
  FIRST_QUERY,
  chosenColumns,
  columnMatches,
  initialShownColumns,
  cellCopied,
  cellShown,
  draftFilter,
  expandedFields,
  filterable,
  isNumericType,
  nextSortOf,
  operatorsFor,
  rowsHeader,
  withoutFields,
  type ParquetColumn,
} from './parquetModel';

const col = (name: string, dataType: string, more: Partial<ParquetColumn> = {}): ParquetColumn => ({ name, dataType, queryable: true, ...more });
const columns = [col('price', 'DOUBLE'), col('ok', 'BOOLEAN'), col('name', 'VARCHAR'), col('tags', 'VARCHAR[]'), col('qty', 'DECIMAL(10,2)')];

describe('parquet filters', () => {
  it.each([
    ['VARCHAR', ['eq', 'ne', 'contains', 'startsWith', 'lt', 'lte', 'gt', 'gte', 'isNull', 'isNotNull']],
    ['BIGINT', ['eq', 'ne', 'lt', 'lte', 'gt', 'gte', 'isNull', 'isNotNull']],
    ['BOOLEAN', ['eq', 'ne', 'isNull', 'isNotNull']],
    ['STRUCT(a BIGINT)', ['eq', 'ne', 'isNull', 'isNotNull']],
    ['BIGINT[]', ['eq', 'ne', 'isNull', 'isNotNull']],
  ])('operators of %s', (t, ops) => expect(operatorsFor(t)).toEqual(ops));

  it.each([['DOUBLE', true], ['DECIMAL(10,2)', true], ['STRUCT(a BIGINT)', false], ['BIGINT[]', false], ['VARCHAR', false]])('%s numeric: %s', (t, want) =>
    expect(isNumericType(t)).toBe(want));

  it.each([
    [col('b', 'BLOB'), false],
    [col('s', 'STRUCT(a INT)'), false],
    [col('l', 'INTEGER[]'), false],
    [col('n', 'VARCHAR', { queryable: false }), false],
    [col('n', 'VARCHAR'), true],
  ])('filterable %o', (c, want) => expect(filterable(c)).toBe(want));

  it.each([
    [{ column: 'price', operator: 'lt', value: 'abc' }, { error: 'price must be a number.' }],
    [{ column: 'price', operator: 'lt', value: '-1.5e3' }, { filter: { column: 'price', operator: 'lt', value: '-1.5e3' } }],
    [{ column: 'qty', operator: 'gte', value: '.5' }, { filter: { column: 'qty', operator: 'gte', value: '.5' } }],
    [{ column: 'ok', operator: 'eq', value: 'yes' }, { error: 'ok must be true or false.' }],
    [{ column: 'ok', operator: 'eq', value: 'false' }, { filter: { column: 'ok', operator: 'eq', value: false } }],
    [{ column: 'name', operator: 'contains', value: '  ' }, null],
    [{ column: 'name', operator: 'isNull', value: '' }, { filter: { column: 'name', operator: 'isNull' } }],
    [{ column: 'tags', operator: 'eq', value: 'a' }, null],
    [{ column: 'missing', operator: 'eq', value: 'a' }, null],
  ] as const)('draft %o', (draft, want) => expect(draftFilter(draft, columns)).toEqual(want));
});

describe('parquet cells and pages', () => {
  it.each([
    [null, 'VARCHAR', '—', 'NULL'],
    [true, 'BOOLEAN', 'true', 'true'],
    [{ a: 1 }, 'STRUCT(a INT)', '{"a":1}', '{\n  "a": 1\n}'],
    ['abc', 'BLOB', 'Binary (3 bytes)', 'abc'],
    ['12.50', 'DECIMAL(10,2)', '12.50', '12.50'],
  ])('%o of %s', (v, t, shown, copied) => {
    expect(cellShown(v, t)).toBe(shown);
    expect(cellCopied(v)).toBe(copied);
  });

  it.each([
    [{ page: 1, pageSize: 100, totalRows: 0 }, 'No matching rows'],
    [{ page: 2, pageSize: 100, totalRows: 150 }, 'Rows 101–150 of 150'],
  ])('header %o', (p, want) => expect(rowsHeader(p, String)).toBe(want));

  it('cycles a sort ascending, descending, none', () => {
    const a = nextSortOf(undefined, 'x');
    const d = nextSortOf(a, 'x');
    expect([a, d, nextSortOf(d, 'x'), nextSortOf(d, 'y')]).toEqual([
      { column: 'x', direction: 'asc' }, { column: 'x', direction: 'desc' }, undefined, { column: 'y', direction: 'asc' },
    ]);
  });
});

describe('JSON columns', () => {
  const payload = col('payload', 'VARCHAR');
  it('expands a column into one field per new key and collapses them with their filters and sort', () => {
    const fields = expandedFields(FIRST_QUERY, payload, [{ key: 'a', dataType: 'BIGINT' }, { key: 'b', dataType: 'VARCHAR' }]);
    expect(fields.map((f) => [f.source, f.path, f.dataType])).toEqual([['payload', ['a'], 'BIGINT'], ['payload', ['b'], 'VARCHAR']]);
    expect(expandedFields({ ...FIRST_QUERY, jsonFields: fields }, payload, [{ key: 'a', dataType: 'BIGINT' }])).toHaveLength(2);
    const query = { ...FIRST_QUERY, page: 3, jsonFields: fields, filters: [{ column: 'payload.a', operator: 'eq' as const, value: '1' }, { column: 'payload', operator: 'isNull' as const }], sort: { column: 'payload.b', direction: 'asc' as const } };
    const collapsed = withoutFields(query, payload, false);
    expect(collapsed).toEqual({ ...FIRST_QUERY, page: 1, jsonFields: [], filters: [{ column: 'payload', operator: 'isNull' }], sort: undefined });
  });

  it('removes an expanded column with the fields below it, leaving its siblings', () => {
    const fields = [
      { source: 'p', path: ['a'], dataType: 'JSON' },
      { source: 'p', path: ['a', 'x'], dataType: 'BIGINT' },
      { source: 'p', path: ['b'], dataType: 'VARCHAR' },
    ];
    const a = col('p.a', 'JSON', { jsonSource: 'p', jsonPath: ['a'] });
    expect(withoutFields({ ...FIRST_QUERY, jsonFields: fields }, a, true).jsonFields.map((f) => f.path.join('.'))).toEqual(['b']);
    expect(withoutFields({ ...FIRST_QUERY, jsonFields: fields }, a, false).jsonFields.map((f) => f.path.join('.'))).toEqual(['a', 'b']);
  });
});

describe('wide files', () => {
  const cols = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `c${i}` }));
  it('open narrow files whole and wide ones at their first columns', () => {
    expect(initialShownColumns(cols(COLUMN_CAP))).toBeUndefined();
    expect(initialShownColumns(cols(10_000))).toEqual(cols(COLUMN_CAP).map((c) => c.name));
  });
  it('keep the chosen columns in file order, within the cap', () => {
    const wide = cols(10_000);
    expect(chosenColumns(wide, new Set(['c9000', 'c3', 'missing']))).toEqual(['c3', 'c9000']);
    expect(chosenColumns(wide, new Set(wide.map((c) => c.name)))).toHaveLength(COLUMN_CAP);
    expect(chosenColumns(cols(3), new Set(['c0', 'c1', 'c2']))).toBeUndefined();
  });
  it('find columns by part of the name, a bounded number at once', () => {
    expect(columnMatches(cols(10_000), 'C999').map((c) => c.name)).toEqual(['c999', 'c9990', 'c9991', 'c9992', 'c9993', 'c9994', 'c9995', 'c9996', 'c9997', 'c9998', 'c9999']);
    expect(columnMatches(cols(10_000), '')).toHaveLength(200);
  });
});
