import { EditorView } from '@codemirror/view';
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../../bridge';
import { RecordingTransport } from '../../../bridge/testTransport';
import { cleanup, render } from '../../../testing/render';
import { PostgresConsole } from './PostgresConsole';
import type { DbObject } from './model';

afterEach(cleanup);

const session = { sessionId: 's-1', targetKey: 'prod/orders', mode: 'write' as const, user: 'app', database: 'orders' };
const o = (kind: string, name: string, parent: string | null = null, detail: string | null = null): DbObject => ({ schema: 'public', kind, name, parent, detail });
const saved = {
  objects: [o('schema', 'public'), o('table', 'users'), o('column', 'id', 'users', 'integer not null'), o('index', 'users_pkey', 'users', 'CREATE UNIQUE INDEX …')],
  truncated: false,
  introspectedAt: '2024-05-01T10:00:00+00:00',
};
const DRAFT = "SELECT '😀' AS e;\nSELECT 2;";

async function mount(answer: (cmd: string, args: any) => unknown = () => null, onFavourite?: (sql: string) => void) {
  const transport = new RecordingTransport((cmd, args) => {
    if (cmd === 'rds_draft_get') return DRAFT;
    if (cmd === 'rds_introspection_get') return saved;
    if (cmd === 'rds_history_list') return [];
    return answer(cmd, args);
  });
  useTransport(transport);
  const host = await render(<PostgresConsole session={session} saveDelayMs={0} onFavourite={onFavourite} />);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  await settle();
  await settle();
  const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  const editor = () => EditorView.findFromDOM(host.querySelector('.cm-editor') as HTMLElement)!;
  const calls = (cmd: string) => transport.calls.filter((c) => c.cmd === cmd).map((c) => c.args as any);
  return { host, transport, button, click, editor, settle, calls };
}

describe('PostgreSQL console', () => {
  it('runs the statement at the cursor with the offset in UTF-16 units and shows the transaction badge', async () => {
    const { host, button, click, editor, calls } = await mount((cmd) =>
      cmd === 'postgres_query'
        ? { columns: [{ name: 'n', dataType: 'int4' }], rows: [['2']], affectedRows: 0, results: [], elapsedMs: 4, truncated: false, transactionState: 'inTransaction' }
        : null,
    );
    expect(editor().state.doc.toString()).toBe(DRAFT);
    const at = DRAFT.indexOf('SELECT 2');
    await act(async () => editor().dispatch({ selection: { anchor: at } }));
    await click(button('Run'));
    const sent = calls('postgres_query').at(-1);
    expect(sent).toMatchObject({ sessionId: 's-1', sql: DRAFT, cursorOffset: at, recordHistory: true, explain: null });
    expect(at).toBe(18);  // the emoji counts two units
    expect(host.querySelector('[data-testid="transaction-badge"]')?.textContent).toBe('Transaction open');
    expect(button('Commit')).toBeTruthy();
    expect(button('Begin')).toBeUndefined();
    expect(host.querySelector('[data-testid="elapsed"]')?.textContent).toBe('4 ms');

    await act(async () => editor().dispatch({ selection: { anchor: 0, head: 7 } }));
    await click(button('Run'));
    expect(calls('postgres_query').at(-1)).toMatchObject({ sql: "SELECT ", cursorOffset: null });
  });

  it('stars the selection, or the statement under the cursor as the grammar delimits it', async () => {
    const starred: string[] = [];
    const { host, click, editor } = await mount(() => null, (sql) => starred.push(sql));
    const star = host.querySelector('button[aria-label="Add statement to favourites"]');
    await act(async () => editor().dispatch({ selection: { anchor: DRAFT.indexOf('SELECT 2') + 3 } }));
    await click(star);
    await act(async () => editor().dispatch({ selection: { anchor: 0, head: 6 } }));
    await click(star);
    expect(starred).toEqual(['SELECT 2', 'SELECT']);
  });

  it('shows a failed run, refreshes the state and offers the rollback', async () => {
    const { host, button, click, calls } = await mount((cmd) => {
      if (cmd === 'postgres_query') throw 'division by zero';
      if (cmd === 'postgres_transaction_state') return 'failed';
      if (cmd === 'postgres_transaction') return { columns: [], rows: [], affectedRows: 0, results: [], elapsedMs: 1, truncated: false, transactionState: 'idle' };
      return null;
    });
    await click(button('Run all'));
    expect(host.textContent).toContain('division by zero');
    expect(host.querySelector('[data-testid="transaction-badge"]')?.textContent).toBe('Transaction failed');
    await click(button('Roll back'));
    expect(calls('postgres_transaction').at(-1)).toEqual({ sessionId: 's-1', action: 'rollback' });
    expect(host.textContent).toContain('Rollback completed.');
    expect(host.querySelector('[data-testid="transaction-badge"]')?.textContent).toBe('Auto-commit');
  });

  it('browses a table from the tree and shows an object definition', async () => {
    const rows = Array.from({ length: 201 }, (_, i) => [String(i + 1)]);
    const { host, button, click, calls, settle } = await mount((cmd, args) => {
      if (cmd === 'postgres_query') return { columns: [{ name: 'id', dataType: 'int4' }], rows, affectedRows: 201, results: [], elapsedMs: 2, truncated: false, transactionState: 'unknown' };
      if (cmd === 'postgres_object_source') return `-- ${args.object.kind} ${args.object.name}`;
      return null;
    });
    expect(host.textContent).toContain('4 objects · introspected');
    await click([...host.querySelectorAll('.pg-tree__group')].find((g) => g.textContent === 'tables'));
    await click(button('View rows'));
    expect(calls('postgres_query').at(-1)).toMatchObject({ sql: 'SELECT * FROM "public"."users" LIMIT 201 OFFSET 0', recordHistory: false, cursorOffset: null });
    expect(host.querySelector('[data-testid="rows-range"]')?.textContent).toBe('Rows 1–200');
    expect(button('Next page')?.disabled).toBe(false);
    expect(button('Previous page')?.disabled).toBe(true);
    await click(button('Next page'));
    expect(calls('postgres_query').at(-1).sql).toBe('SELECT * FROM "public"."users" LIMIT 201 OFFSET 200');

    await click([...host.querySelectorAll('button')].filter((b) => b.textContent === 'View source')[1]);
    expect(calls('postgres_object_source').at(-1).object).toMatchObject({ kind: 'table', name: 'users' });
    expect(host.querySelector('[data-testid="definition"]')?.textContent).toBe('-- table users');
    await click(button('Add to console'));
    await settle();
    const saves = calls('rds_draft_save');
    expect(saves.at(-1)).toEqual({ targetKey: 'prod/orders', sql: `${DRAFT}\n\n-- table users` });
  });
});
