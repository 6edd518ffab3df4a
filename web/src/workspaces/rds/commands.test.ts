import { describe, expect, it } from 'vitest';
import { catalogEntries } from './commands';

describe('PostgreSQL catalog rows', () => {
  it('maps rows by the named columns', () => {
    const answer = { columns: ['name', 'kind'], rows: [['t1', 'TABLE'], ['v1', 'VIEW'], ['', 'TABLE']] };
    expect(catalogEntries('tables', answer)).toEqual([{ name: 't1', kind: 'table' }, { name: 'v1', kind: 'view' }]);
    expect(catalogEntries('columns', { columns: ['name', 'data_type'], rows: [['id', 'int4']] })).toEqual([{ name: 'id', kind: 'column', dataType: 'int4' }]);
    expect(() => catalogEntries('tables', { columns: ['x'], rows: [] })).toThrow('Catalog response is missing object names.');
  });
});
