import { CompletionContext, type Completion, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { PostgreSQL, schemaCompletionSource, sql, type SQLNamespace } from '@codemirror/lang-sql';
import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { parsed } from '../../testing/parsed';
import { quoteIdent } from '../../lib/sqlNames';
import { needsQuotes, schemaCompletion } from './sqlCompletion';

// The editor's completion of a database's names answers what @codemirror/lang-sql's own schema
// completion answers for the same namespace, at every cursor: the shapes the console builds and
// the library's other shapes (dotted names, plain strings, nested levels without a completion).
// One thing more: a name that must be quoted is written quoted when taken, where the library
// writes a given completion's name as it stands.

const table = (label: string, columns: SQLNamespace) => ({ self: { label, type: 'type' }, children: columns });
const namespaces: [string, SQLNamespace][] = [
  ['the console', {
    public: { self: { label: 'public', type: 'namespace' }, children: {
      users: table('users', [{ label: 'id', type: 'property', detail: 'integer' }, { label: 'email', type: 'property' }]),
      'Order Items': table('Order Items', [{ label: 'Line No', type: 'property' }]),
      f: { self: { label: 'f', type: 'function', detail: 'function', apply: 'f(' }, children: [] },
    } },
    app: { self: { label: 'app', type: 'namespace' }, children: { users: table('users', [{ label: 'handle', type: 'property' }]) } },
    users: table('users', [{ label: 'id', type: 'property', detail: 'integer' }, { label: 'email', type: 'property' }]),
  }],
  ['other shapes', {
    'app.users': ['id', 'Handle', { label: 'id', type: 'property', detail: 'a later id takes the place of the first' }],
    'app\\.old': table('app.old', ['x']),
    sales: { q1: ['amount', 'Region'], 'q2.draft': ['note'] },
    Mixed: ['lower', 'Upper'],
    self: { self: { label: 'self', type: 'namespace' }, children: { children: ['y'] } },
  }],
];
const cursors = [
  'SELECT * FROM |', 'SELECT * FROM u|', 'SELECT * FROM "u|"', 'SELECT * FROM public.|', 'SELECT public.users.|', 'SELECT users.e|',
  'SELECT app.|', 'SELECT app.users.|', 'SELECT sales.q2.|', 'SELECT "Mixed".|', 'SELECT self.children.|', 'SELECT app.old.|',
  'SELECT u.| FROM app.users u', 'SELECT q.| FROM sales.q1 AS q', 'SELECT | FROM users x', 'SELECT nosuch.|', 'SELECT app./* note */u|',
];

/**
 * The library's answer with every name that must be quoted, and is written as it stands, quoted;
 * inside a quote already typed the options come quoted as they are.
 */
function quotingNames(result: CompletionResult | null): CompletionResult | null {
  if (!result) return result;
  const quote = (o: Completion) => o.apply === undefined && !/^[`'"[]/.test(o.label) && needsQuotes(o.label);
  return { ...result, options: result.options.map((o) => (quote(o) ? { ...o, apply: quoteIdent(o.label) } : o)) };
}

describe('the names that are quoted when taken', () => {
  it.each<[string, string | null]>([
    ['orders', null],
    ['order_items_2', null],
    ['_tmp', null],
    ['Order Items', '"Order Items"'],
    ['User', '"User"'],
    ['user', '"user"'],
    ['order', '"order"'],
    ['2024_sales', '"2024_sales"'],
    ['price$', '"price$"'],
    ['say "hi"', '"say ""hi"""'],
    ['naïve', '"naïve"'],
  ])('%j', (name, applied) => {
    expect(needsQuotes(name) ? quoteIdent(name) : null).toBe(applied);
  });
});

describe('completion of the names of a namespace', () => {
  it.each(namespaces)('answers as the library does for %s', (_name, namespace) => {
    const ours = schemaCompletion(namespace);
    const library = schemaCompletionSource({ dialect: PostgreSQL, schema: namespace });
    const answer = (source: CompletionSource, text: string, explicit: boolean) => {
      const pos = text.indexOf('|');
      const state = parsed(EditorState.create({ doc: text.slice(0, pos) + text.slice(pos + 1), extensions: [sql({ dialect: PostgreSQL })] }));
      return source(new CompletionContext(state, pos, explicit));
    };
    let answered = 0;
    for (const text of cursors) {
      for (const explicit of [false, true]) {
        const want = quotingNames(answer(library, text, explicit) as CompletionResult | null);
        expect(answer(ours, text, explicit), `${text} (asked: ${explicit})`).toEqual(want);
        if (want) answered += 1;
      }
    }
    // Most cursors have something to offer: the comparison is not of nothing with nothing.
    expect(answered).toBeGreaterThan(cursors.length);
  });
});
