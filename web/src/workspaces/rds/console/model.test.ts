import { describe, expect, it } from 'vitest';
import {
  appendStatement, browseSql, buildTree, copyName, filterTree, matchGrade, nextSort, planOf, quoteIfNeeded,
  resultSets, elapsedLine, TRANSACTION_BADGES, asTransactionState, completionSchema, clampResultsHeight, readResultsHeight, resultsModeAfterKey, treeRows, type DbObject, type QueryAnswer, type TreeNode,
} from './model';

const obj = (schema: string, kind: string, name: string, parent: string | null = null, detail: string | null = null): DbObject => ({ schema, kind, name, parent, detail });

/** A database of 200,000 objects and more: two schemas of 20,000 tables, each with four columns and an index. */
const TABLES = 20_000;
function manyObjects(): DbObject[] {
  const many: DbObject[] = [];
  for (const schema of ['app', 'audit']) {
    many.push(obj(schema, 'schema', schema));
    for (let t = 0; t < TABLES; t++) {
      const table = `t${t}`;
      many.push(obj(schema, 'table', table));
      for (const c of ['id', 'owner', 'created', 'body']) many.push(obj(schema, 'column', c, table, 'text'));
      many.push(obj(schema, 'index', `${table}_pkey`, table, 'CREATE …'));
    }
  }
  return many;
}

const answer = (more: Partial<QueryAnswer>): QueryAnswer => ({
  columns: [], rows: [], affectedRows: 0, results: [], elapsedMs: 3, truncated: false, transactionState: 'idle', ...more,
});

describe('console model', () => {
  it('badges every transaction state and reads unknown words as unknown', () => {
    expect(Object.fromEntries(Object.entries(TRANSACTION_BADGES).map(([k, v]) => [k, `${v.label}/${v.tone}`]))).toEqual({
      inTransaction: 'Transaction open/warning', failed: 'Transaction failed/danger', unknown: 'Transaction unknown/danger', idle: 'Auto-commit/muted',
    });
    expect(['idle', 'inTransaction', 'failed', 'other', null].map(asTransactionState)).toEqual(['idle', 'inTransaction', 'failed', 'unknown', 'unknown']);
  });

  it.each([
    ['', 'SELECT 1', 'SELECT 1'],
    ['  \n', 'SELECT 1', 'SELECT 1'],
    ['SELECT 1;  \n\n\n', 'SELECT 2', 'SELECT 1;\n\nSELECT 2'],
    ['-- 😀 note', 'SELECT 2', '-- 😀 note\n\nSELECT 2'],
  ])('appends %j + %j', (text, statement, expected) => {
    expect(appendStatement(text, statement)).toBe(expected);
  });

  it.each([
    [{ schema: 'public', table: 'users', offset: 0, where: '', sort: null }, 'SELECT * FROM "public"."users" LIMIT 201 OFFSET 0'],
    [{ schema: 'Odd"S', table: 'T t', offset: 200, where: " status = 'active' ", sort: { column: 'Na"me', direction: 'desc' as const } },
      `SELECT * FROM "Odd""S"."T t" WHERE status = 'active' ORDER BY "Na""me" DESC LIMIT 201 OFFSET 200`],
  ])('browses %j', (state, sql) => {
    expect(browseSql(state)).toEqual({ sql });
  });

  it('refuses a browse filter with a semicolon and cycles the header sort', () => {
    expect(browseSql({ schema: 's', table: 't', offset: 0, where: '1=1; DROP TABLE t', sort: null })).toEqual({
      error: 'A filter cannot contain “;”. Use the console for multiple statements.',
    });
    expect(nextSort(null, 'a')).toEqual({ column: 'a', direction: 'asc' });
    expect(nextSort({ column: 'a', direction: 'asc' }, 'a')).toEqual({ column: 'a', direction: 'desc' });
    expect(nextSort({ column: 'a', direction: 'desc' }, 'a')).toEqual({ column: 'a', direction: 'asc' });
    expect(nextSort({ column: 'a', direction: 'asc' }, 'b')).toEqual({ column: 'b', direction: 'asc' });
  });

  it('shows one result set or several, and recognises plans only in plain answers', () => {
    const two = answer({ results: [{ columns: [{ name: 'a', dataType: 'int4' }], rows: [['1']], affectedRows: 1 }, { columns: [], rows: [], affectedRows: 5 }] });
    expect(resultSets(two).map((s) => s.affectedRows)).toEqual([1, 5]);
    expect(resultSets(answer({ affectedRows: 7 }))).toEqual([{ columns: [], rows: [], affectedRows: 7 }]);
    expect(elapsedLine(answer({ truncated: true }))).toBe('3 ms · First 1,000 rows shown');
    const plan = answer({ columns: [{ name: 'QUERY PLAN', dataType: 'json' }], rows: [['[{"Plan":{"Node Type":"Result"}}]']] });
    expect(planOf(plan, false)).toEqual({ Plan: { 'Node Type': 'Result' } });
    expect(planOf(plan, true)).toBeNull();
    expect(planOf(answer({ columns: [{ name: 'QUERY PLAN', dataType: 'text' }], rows: [['Result  (cost=0.00..0.01)']] }), false)).toBeNull();
  });

  it('quotes names for copying only where they need it', () => {
    expect(['users', '_x$1', 'Users', '1st', 'a b', 'q"t'].map(quoteIfNeeded)).toEqual(['users', '_x$1', '"Users"', '"1st"', '"a b"', '"q""t"']);
    expect([
      obj('App', 'table', 'Users'), obj('public', 'function', 'f(a integer)'), obj('app', 'schema', 'app'),
      obj('cron', 'cron job', 'job 7'), obj('public', 'column', 'Name', 'users'),
    ].map(copyName)).toEqual(['"App"."Users"', 'public.f(a integer)', 'app', 'job 7', '"Name"']);
  });

  const objects = [
    obj('public', 'schema', 'public'), obj('public', 'table', 'users'), obj('public', 'table', 'user_roles'),
    obj('public', 'view', 'active_users'), obj('public', 'function', 'touch()', null, 'trigger'),
    obj('public', 'column', 'id', 'users', 'integer not null'), obj('public', 'column', 'email', 'users', 'text'),
    obj('public', 'primary key', 'users_pkey', 'users', 'PRIMARY KEY (id)'), obj('public', 'index', 'users_pkey', 'users', 'CREATE …'),
    obj('app', 'schema', 'app'), obj('app', 'sequence', 'tickets'),
  ];

  it('groups objects under their schema and relation in a fixed order', () => {
    const tree = buildTree(objects);
    expect(tree.map((r) => r.label)).toEqual(['public', 'app']);
    expect(tree[0].children.map((g) => `${g.label}:${g.detail}`)).toEqual(['tables:2', 'views:1', 'functions:1']);
    const users = tree[0].children[0].children[0];
    expect(users.label).toBe('users');
    expect(users.children.map((g) => `${g.label}:${g.children.map((c) => c.label).join(',')}`)).toEqual(['columns:id,email', 'keys:users_pkey', 'indexes:users_pkey']);
  });

  it('places each of 200,000 objects once, under its schema, group and relation', () => {
    const many = manyObjects();
    expect(many.length).toBeGreaterThan(200_000);
    const tree = buildTree(many);
    expect(tree.map((r) => `${r.label}:${r.children.map((g) => `${g.label}:${g.detail}`).join(',')}`)).toEqual(['app:tables:20000', 'audit:tables:20000']);
    const last = tree[1].children[0].children[TABLES - 1];
    expect([last.id, ...last.children.map((g) => `${g.label}:${g.children.map((c) => c.label).join(',')}`)]).toEqual(['audit/table/t19999', 'columns:id,owner,created,body', 'indexes:t19999_pkey']);
    let placed = 0;
    const count = (n: TreeNode) => {
      if (n.object) placed += 1;
      n.children.forEach(count);
    };
    tree.forEach(count);
    expect(placed).toBe(many.length);
  });

  it('shows a row for each node under expanded ones, each row knowing its depth and its parent row', () => {
    const tree = buildTree(objects);
    const rows = treeRows(tree, new Set(['public', 'public/table', 'public/table/users']));
    expect(rows.map((r) => `${'  '.repeat(r.depth)}${r.node.label}${r.expanded ? '-' : r.node.children.length ? '+' : ''}@${r.parent}`)).toEqual([
      'public-@-1', '  tables-@0', '    users-@1', '      columns+@2', '      keys+@2', '      indexes+@2', '    user_roles@1', '  views+@0', '  functions+@0', 'app+@-1',
    ]);
    // A filter opens the way to each match.
    expect(treeRows(filterTree(tree, 'email'), new Set()).map((r) => r.node.label)).toEqual(['public', 'tables', 'users', 'columns', 'email']);
  });

  it.each([
    ['users', 0], ['user', 1], ['roles', 2], ['ser', 3], ['urs', 4], ['zzz', null],
  ])('grades %j against users/user_roles', (filter, grade) => {
    const grades = ['users', 'user_roles'].map((n) => matchGrade(n, filter, true)).filter((g) => g !== null) as number[];
    expect(grades.length ? Math.min(...grades) : null).toBe(grade);
  });

  it('filters the tree keeping ancestors, best matches first, and goes fuzzy only when nothing matched', () => {
    const tree = buildTree(objects);
    const byUser = filterTree(tree, ' USER ');
    expect(byUser.map((r) => r.label)).toEqual(['public']);
    const tables = byUser[0].children;
    expect(tables[0].label).toBe('tables');
    expect(tables[0].children.map((c) => c.label)).toEqual(['users', 'user_roles']);
    expect(tables[0].children[0].children.length).toBe(3);  // a match keeps all its children
    expect(filterTree(tree, 'email')[0].children[0].children[0].children[0].children.map((c) => c.label)).toEqual(['email']);
    expect(filterTree(tree, 'tkts').map((r) => r.label)).toEqual(['app']);
    expect(filterTree(tree, 'qqq')).toEqual([]);
    expect(filterTree(tree, '  ')).toHaveLength(2);
  });
});

describe('editor completion', () => {
  it('offers schemas, relations with columns, sequences and routines, the default schema also bare', () => {
    const ns = completionSchema([
      obj('public', 'schema', 'public'), obj('public', 'table', 'users'), obj('public', 'column', 'id', 'users', 'integer not null'),
      obj('public', 'function', 'f(a integer)'), obj('public', 'function', 'f(a text)'),
      obj('app', 'schema', 'app'), obj('app', 'sequence', 'tickets'), obj('app', 'aggregate', 'total(numeric)'),
    ]);
    expect(Object.keys(ns).sort()).toEqual(['app', 'f', 'public', 'users']);
    expect(ns.users.children).toEqual([{ label: 'id', type: 'property', detail: 'integer not null' }]);
    expect(ns.f.self).toEqual({ label: 'f', type: 'function', detail: 'function', apply: 'f(' });
    const app = ns.app.children as Record<string, { self: unknown }>;
    expect(app.tickets.self).toEqual({ label: 'tickets', type: 'variable', detail: 'sequence' });
    expect(app.total.self).toEqual({ label: 'total', type: 'function', detail: 'aggregate · app', apply: 'total(' });
  });

  it('gives each of 40,000 relations among 200,000 objects its own columns', () => {
    const ns = completionSchema(manyObjects());
    const audit = ns.audit.children as Record<string, { children: { label: string }[] }>;
    expect(Object.keys(audit).length).toBe(TABLES);
    expect(audit[`t${TABLES - 1}`].children.map((c) => c.label)).toEqual(['id', 'owner', 'created', 'body']);
    expect(Object.values(ns.app.children).filter((r) => (r as { children: unknown[] }).children.length !== 4)).toEqual([]);
  });
});

describe('results area', () => {
  it.each([
    [280, 800, 280], [50, 800, 96], [900, 800, 680], [300, 150, 96], [150.4, 600, 150],
  ])('clamps %s in a main area of %s to %s', (h, main, want) => {
    expect(clampResultsHeight(h, main)).toBe(want);
  });

  it('reads the stored height and maps the shortcuts', () => {
    expect([null, 'x', '-5', '300'].map(readResultsHeight)).toEqual([280, 280, 280, 300]);
    const key = (over: Partial<{ key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }>) => ({ key: 'j', ctrlKey: true, metaKey: false, shiftKey: false, altKey: false, ...over });
    expect(resultsModeAfterKey('normal', key({}))).toBe('hidden');
    expect(resultsModeAfterKey('hidden', key({ metaKey: true, ctrlKey: false }))).toBe('normal');
    expect(resultsModeAfterKey('normal', key({ shiftKey: true, key: 'J' }))).toBe('maximized');
    expect(resultsModeAfterKey('maximized', key({ shiftKey: true }))).toBe('normal');
    expect(resultsModeAfterKey('normal', key({ altKey: true }))).toBeNull();
    expect(resultsModeAfterKey('normal', key({ ctrlKey: false }))).toBeNull();
  });
});
