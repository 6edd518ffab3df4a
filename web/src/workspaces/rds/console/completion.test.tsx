import { CompletionContext, completionStatus, currentCompletions, startCompletion, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import type { SQLNamespace } from '@codemirror/lang-sql';
import { afterEach, describe, expect, it } from 'vitest';
import CodeEditor from '../../../components/code/CodeEditor';
import { parsed } from '../../../testing/parsed';
import { cleanup, render, settleUntil } from '../../../testing/render';
import { completionSchema, type DbObject } from './model';

// What the console's editor offers at a cursor: the answers of every completion source the editor
// holds there, as the completion list asks them.

afterEach(cleanup);

const obj = (schema: string, kind: string, name: string, parent: string | null = null, detail: string | null = null): DbObject => ({ schema, kind, name, parent, detail });

async function editorOn(objects: readonly DbObject[]): Promise<EditorView> {
  let view: EditorView | null = null;
  const schema = completionSchema(objects) as unknown as SQLNamespace;
  await render(<CodeEditor value="" language="sql" label="SQL" sqlSchema={schema} onViewReady={(v) => (view = v)} />);
  expect(view).not.toBeNull();
  return view!;
}

/** The answers at the "|" of `text`, each as where it starts and ends and its options. */
async function answersAt(view: EditorView, text: string, explicit: boolean): Promise<CompletionResult[]> {
  const pos = text.indexOf('|');
  const doc = text.slice(0, pos) + text.slice(pos + 1);
  const state = parsed(view.state.update({ changes: { from: 0, to: view.state.doc.length, insert: doc }, selection: EditorSelection.cursor(pos) }).state);
  const answers: CompletionResult[] = [];
  for (const source of state.languageDataAt<CompletionSource>('autocomplete', pos)) {
    const answer = await source(new CompletionContext(state, pos, explicit));
    if (answer) answers.push(answer);
  }
  return answers;
}

/**
 * An answer as the list shows it for the word typed so far: where it starts (and ends, when it
 * takes a closing quote), how many options it holds, and, when it holds fewer than a hundred,
 * those that begin with the word (quotes aside), each as label:type:detail:apply.
 */
function shown(answer: CompletionResult, text: string): string {
  const pos = text.indexOf('|');
  const typed = text.slice(answer.from, pos).replace(/^"/, '').toLowerCase();
  const span = `${answer.from}${answer.to === undefined ? '' : `-${answer.to}`} ${answer.options.length}`;
  if (answer.options.length >= 100) return span;
  const options = answer.options
    .filter((o) => o.label.replace(/^"/, '').toLowerCase().startsWith(typed))
    .map((o) => [o.label, o.type ?? '', o.detail ?? '', typeof o.apply === 'string' ? o.apply : ''].join(':'))
    .sort();
  return `${span}: ${options.join(' ')}`;
}

const small = [
  obj('public', 'schema', 'public'),
  obj('public', 'table', 'users'), obj('public', 'column', 'id', 'users', 'integer not null'), obj('public', 'column', 'email', 'users', 'text'),
  obj('public', 'index', 'users_pkey', 'users', 'CREATE UNIQUE INDEX …'),
  obj('public', 'table', 'Order Items'), obj('public', 'column', 'Line No', 'Order Items', 'integer'), obj('public', 'column', 'qty', 'Order Items'),
  obj('public', 'view', 'active_users'), obj('public', 'column', 'id', 'active_users', 'integer'),
  obj('public', 'sequence', 'users_id_seq'),
  obj('public', 'function', 'usage_of(a integer)', null, 'integer'), obj('public', 'function', 'usage_of(a text)', null, 'integer'),
  obj('app', 'schema', 'app'),
  obj('app', 'table', 'accounts'), obj('app', 'column', 'id', 'accounts', 'bigint'), obj('app', 'column', 'owner', 'accounts', 'text'),
  obj('app', 'sequence', 'tickets'), obj('app', 'aggregate', 'total(numeric)'),
  obj('app', 'table', 'users'), obj('app', 'column', 'handle', 'users', 'text'),
  obj('Sales', 'schema', 'Sales'), obj('Sales', 'table', 'q1'), obj('Sales', 'column', 'amount', 'q1', 'numeric'),
];

describe("the console editor's completion on a small database", () => {
  // [text with the cursor at "|", asked for (Ctrl+Space) or while typing, the answers as shown]
  it.each<[string, boolean, string[]]>([
    // Tables, views, sequences and routines of the default schema bare, and the schemas; the
    // keywords come in an answer of their own.
    ['SELECT * FROM us|', false, ['14 8: usage_of:function:function:usage_of( users:type:: users_id_seq:variable:sequence:', '14 831']],
    ['SELECT * FROM a|', false, ['14 8: active_users:type:: app:namespace::', '14 831']],
    ['SELECT * FROM |', true, [
      '14 8: Order Items:type::"Order Items" Sales:namespace::"Sales" active_users:type:: app:namespace:: public:namespace:: usage_of:function:function:usage_of( users:type:: users_id_seq:variable:sequence:',
      '14 831',
    ]],
    // The members of a schema after its name and a dot.
    ['SELECT * FROM public.|', false, ['21 5: Order Items:type::"Order Items" active_users:type:: usage_of:function:function:usage_of( users:type:: users_id_seq:variable:sequence:']],
    ['SELECT * FROM app.t|', false, ['18 4: tickets:variable:sequence: total:function:aggregate · app:total(', '18 831']],
    ['SELECT * FROM "Sales".|', false, ['22 1: q1:type::']],
    // Columns after a table, bare (of the default schema) or qualified, or after an alias with or without AS.
    ['SELECT users.|', false, ['13 2: email:property:text: id:property:integer not null:']],
    ['SELECT public.users.e|', false, ['20 2: email:property:text:', '20 831']],
    ['SELECT app.users.|', false, ['17 1: handle:property:text:']],
    ['SELECT a.| FROM app.accounts a', false, ['9 2: id:property:bigint: owner:property:text:']],
    ['SELECT x.| FROM users AS x WHERE x.id = 1', false, ['9 2: email:property:text: id:property:integer not null:']],
    ['SELECT "Order Items".|', false, ['21 2: Line No:property:integer:"Line No" qty:property::']],
    // Inside a quoted name every option comes quoted, up to the closing quote already there.
    ['SELECT * FROM "Ord|"', false, ['14-19 8: "Order Items":type::']],
    // The aliases of the statement come with the top-level names.
    ['SELECT ac| FROM app.accounts ac', false, ['7 9: ac:constant:: active_users:type::', '7 831']],
    // Nothing after an unknown name, and nothing unasked where no word is begun.
    ['SELECT * FROM nosuch.|', false, []],
    ['SELECT |', false, []],
  ])('%j (asked: %j)', async (text, explicit, want) => {
    const view = await editorOn(small);
    const answers = await answersAt(view, text, explicit);
    expect(answers.map((a) => shown(a, text))).toEqual(want);
  });
});

/**
 * A database of 201,016 objects: the default schema with 20,000 tables (five columns and a
 * key index each), 2,000 functions, 1,000 sequences and 1,000 views, and 15 more schemas of 600
 * tables each.
 */
function bigDatabase(): DbObject[] {
  const n = (i: number) => String(i).padStart(5, '0');
  const out = [obj('public', 'schema', 'public')];
  for (let t = 0; t < 20_000; t++) {
    const table = `orders_${n(t)}`;
    out.push(obj('public', 'table', table));
    for (const c of ['id', 'customer_id', 'status', 'placed_at', 'total']) out.push(obj('public', 'column', c, table, 'text'));
    out.push(obj('public', 'index', `${table}_pkey`, table, 'CREATE UNIQUE INDEX …'));
  }
  for (let i = 0; i < 2_000; i++) out.push(obj('public', 'function', `order_fn_${n(i)}(a integer)`, null, 'integer'));
  for (let i = 0; i < 1_000; i++) out.push(obj('public', 'sequence', `order_seq_${n(i)}`));
  for (let i = 0; i < 1_000; i++) {
    out.push(obj('public', 'view', `order_view_${n(i)}`));
    for (const c of ['a', 'b', 'c']) out.push(obj('public', 'column', c, `order_view_${n(i)}`, 'integer'));
  }
  for (let s = 0; s < 15; s++) {
    const schema = `tenant_${String(s).padStart(2, '0')}`;
    out.push(obj(schema, 'schema', schema));
    for (let t = 0; t < 600; t++) {
      const table = `items_${n(t)}`;
      out.push(obj(schema, 'table', table));
      for (const c of ['id', 'sku', 'qty', 'price', 'note']) out.push(obj(schema, 'column', c, table, 'text'));
    }
  }
  return out;
}

describe("the console editor's completion on a database of 200,000 objects", () => {
  // How long the index takes to build, against the library's own, is a bench figure
  // (bench/README.md); here the answers at that size.
  it('answers the first request with every name of the default schema and then columns', async () => {
    const objects = bigDatabase();
    expect(objects.length).toBeGreaterThan(200_000);
    const view = await editorOn(objects);
    const first = await answersAt(view, 'SELECT * FROM orders_1999|', true);
    // The 16 schemas and every relation, sequence and routine of the default schema, then the keywords.
    expect(first.map((a) => a.options.length)).toEqual([16 + 20_000 + 2_000 + 1_000 + 1_000, 831]);
    expect(first[0].options.filter((o) => o.label.startsWith('orders_1999')).map((o) => o.label)).toEqual(['orders_19990', 'orders_19991', 'orders_19992', 'orders_19993', 'orders_19994', 'orders_19995', 'orders_19996', 'orders_19997', 'orders_19998', 'orders_19999']);
    const columns = await answersAt(view, 'SELECT tenant_14.items_00599.|', false);
    expect(columns.map((a) => a.options.map((o) => o.label))).toEqual([['id', 'sku', 'qty', 'price', 'note']]);
  });
});

describe("the console editor's completion list", () => {
  const escape = (view: EditorView) =>
    view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  const tabMode = (view: EditorView) => view.dom.closest('.code-editor')?.getAttribute('data-tab-mode');

  it('opens on request with the names, and Escape closes it before it hands Tab back', async () => {
    const view = await editorOn(small);
    view.dispatch({ changes: { from: 0, insert: 'SELECT * FROM us' }, selection: EditorSelection.cursor(16), userEvent: 'input.type' });
    await settleUntil(() => tabMode(view) === 'indents');
    expect(tabMode(view)).toBe('indents');
    expect(startCompletion(view)).toBe(true);
    await settleUntil(() => completionStatus(view.state) === 'active');
    expect(currentCompletions(view.state).map((o) => o.label)).toEqual(expect.arrayContaining(['users', 'users_id_seq', 'usage_of']));
    // The list is shown, and it is the editor's own listbox.
    expect(view.dom.querySelector('.cm-tooltip-autocomplete [role="listbox"]')).not.toBeNull();

    escape(view);
    expect(completionStatus(view.state)).toBeNull();
    await settleUntil(() => false, 5);
    expect(tabMode(view)).toBe('indents');
    escape(view);
    await settleUntil(() => tabMode(view) === 'moves');
    expect(tabMode(view)).toBe('moves');
  });

  it('is not offered in a read-only editor', async () => {
    let view: EditorView | null = null;
    const schema = completionSchema(small) as unknown as SQLNamespace;
    await render(<CodeEditor value="SELECT * FROM us" readOnly language="sql" label="SQL" sqlSchema={schema} onViewReady={(v) => (view = v)} />);
    expect(startCompletion(view!)).toBe(false);
    expect(completionStatus(view!.state)).toBeNull();
  });
});
