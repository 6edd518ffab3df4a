import { syntaxTree } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { act as reactAct } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../../../bridge';
import { RecordingTransport } from '../../../bridge/testTransport';
import { heldAnswers } from '../../../testing/heldAnswers';
import { cleanup, render } from '../../../testing/render';
import { createRoot } from 'react-dom/client';
import { PostgresConsole } from './PostgresConsole';
import type { DbObject } from './model';

// Every step of a case goes through act() below, which first looks whether the case was cut off by
// its time limit: Vitest runs the page-logic files without isolation, so a case that went on after
// its limit would go on in the page the next cases use, its steps among theirs. It stops at its
// next step instead; the clean-ups below use React's act itself, so they run after a time-out too.
let running: AbortSignal | null = null;
beforeEach(({ signal }) => {
  running = signal;
});
const act = ((callback: () => unknown) => {
  running?.throwIfAborted();
  return reactAct(callback as () => void);
}) as typeof reactAct;

afterEach(cleanup);
// The tool window choice is kept in local settings; every case starts from the default.
afterEach(() => globalThis.localStorage?.clear());

// Renders into a fresh element and answers the element and a rerender with other props.
async function renderWith(node: React.ReactElement) {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => root.render(node));
  rendered.push(() => {
    root.unmount();
    host.remove();
  });
  return { host, rerender: (next: React.ReactElement) => act(async () => root.render(next)) };
}
const rendered: (() => void)[] = [];
afterEach(() => {
  for (const undo of rendered.splice(0)) {
    try {
      reactAct(() => undo());
    } catch {
      // Already unmounted; the next one is still undone.
    }
  }
});

const session = { sessionId: 's-1', targetKey: 'prod/orders', mode: 'write' as const, user: 'app', database: 'orders' };
const o = (kind: string, name: string, parent: string | null = null, detail: string | null = null): DbObject => ({ schema: 'public', kind, name, parent, detail });
const saved = {
  objects: [o('schema', 'public'), o('table', 'users'), o('column', 'id', 'users', 'integer not null'), o('index', 'users_pkey', 'users', 'CREATE UNIQUE INDEX …')],
  truncated: false,
  introspectedAt: '2024-05-01T10:00:00+00:00',
};
const DRAFT = "SELECT '😀' AS e;\nSELECT 2;";

// The tree row that shows a name, and the menu of that row as the user reaches it: a right click,
// or the menu key on the focused row. The menu lives in a portal under the document body.
function treeMenus(host: HTMLElement, settle: () => Promise<void>) {
  const treeRow = (name: string) => {
    const label = [...host.querySelectorAll('.pg-tree__name')].find((n) => n.textContent === name);
    expect(label, `tree row ${name}`).toBeTruthy();
    return label!.closest('.pg-tree__row') as HTMLElement;
  };
  const menuEntries = () => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent);
  const closeMenu = async () => {
    await act(async () => { document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); });
    await settle();
  };
  const openMenu = async (name: string, how: 'click' | 'ContextMenu' | 'Shift+F10' = 'click') => {
    const row = treeRow(name);
    await act(async () => {
      // A right click lands on the row's line, which fills the row.
      if (how === 'click') row.querySelector('.pg-tree__line')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
      else {
        row.focus();
        row.dispatchEvent(new KeyboardEvent('keydown', { key: how === 'ContextMenu' ? 'ContextMenu' : 'F10', shiftKey: how === 'Shift+F10', bubbles: true, cancelable: true }));
      }
    });
    await settle();
    return menuEntries();
  };
  const pick = async (name: string, entry: string) => {
    await openMenu(name);
    const item = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((e) => e.textContent === entry) as HTMLElement | undefined;
    expect(item, `${entry} in the menu of ${name}`).toBeTruthy();
    await act(async () => item!.click());
    await settle();
  };
  return { treeRow, openMenu, closeMenu, pick };
}

async function mount(answer: (cmd: string, args: any) => unknown = () => null, onFavourite?: (sql: string) => void) {
  const transport = new RecordingTransport((cmd, args) => {
    if (cmd === 'rds_draft_get') return DRAFT;
    if (cmd === 'rds_introspection_get') return saved;
    if (cmd === 'rds_history_list') return answer(cmd, args) ?? [];
    return answer(cmd, args);
  });
  useTransport(transport);
  const host = await render(<PostgresConsole session={session} saveDelayMs={0} onFavourite={onFavourite} />);
  const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
  await settle();
  await settle();
  // The draft arrives through the transport; a slow machine may need more turns than two.
  await vi.waitFor(() => {
    const el = host.querySelector('.cm-editor') as HTMLElement | null;
    expect(el && EditorView.findFromDOM(el)?.state.doc.toString()).toBe(DRAFT);
  });
  await settle();
  const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await settle();
  };
  const editor = () => EditorView.findFromDOM(host.querySelector('.cm-editor') as HTMLElement)!;
  const calls = (cmd: string) => transport.calls.filter((c) => c.cmd === cmd).map((c) => c.args as any);
  return { host, transport, button, click, editor, settle, calls, ...treeMenus(host, settle) };
}

describe('PostgreSQL console', () => {
  it("takes the workspace's health, database list, insert requests and disconnect", async () => {
    const transport = new RecordingTransport((cmd) => {
      if (cmd === 'rds_draft_get') return null;
      if (cmd === 'rds_introspection_get') return saved;
      if (cmd === 'rds_history_list') return [];
      if (cmd === 'postgres_catalog') return { columns: ['name'], rows: [['analytics'], ['postgres']] };
      return null;
    });
    useTransport(transport);
    const switched: string[] = [];
    let disconnected = 0;
    let reconnected = 0;
    const props = {
      session, saveDelayMs: 0, onSwitchDatabase: (d: string) => switched.push(d), onDisconnect: () => (disconnected += 1),
      onReconnect: () => (reconnected += 1),
    };
    const { rerender, host } = await renderWith(<PostgresConsole {...props} health="ok" insert={{ sql: '  SELECT 7  ', nonce: 1 }} />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await settle();
    await settle();
    const editor = EditorView.findFromDOM(host.querySelector('.cm-editor') as HTMLElement)!;
    expect(editor.state.doc.toString()).toBe('SELECT 7');
    expect(host.textContent).toContain('Statement added to the console. Review it before running.');
    expect([...host.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['orders', 'analytics', 'postgres']);
    expect(host.textContent).toContain('Connected');

    await rerender(<PostgresConsole {...props} health="lost" insert={{ sql: 'SELECT 7', nonce: 1 }} />);
    await settle();
    expect(editor.state.doc.toString()).toBe('SELECT 7');  // the same nonce is not applied twice
    expect(host.textContent).toContain('The connection to orders was lost (closed tunnel, sleep or network change). Queries fail until you reconnect.');
    expect(host.textContent).toContain('Disconnected');
    const select = host.querySelector('select') as HTMLSelectElement;
    await act(async () => {
      select.value = 'analytics';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(switched).toEqual(['analytics']);
    const named = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement;
    await act(async () => named('Reconnect').click());
    await act(async () => named('Disconnect').click());
    expect([reconnected, disconnected]).toEqual([1, 1]);
  });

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
    const star = host.querySelector<HTMLButtonElement>('button[aria-label="Add statement to favourites"]');
    // The star waits for the draft to load; on a slow machine that can come after the mount settles.
    await vi.waitFor(() => expect(star?.disabled).toBe(false));
    await act(async () => editor().dispatch({ selection: { anchor: DRAFT.indexOf('SELECT 2') + 3 } }));
    await click(star);
    await act(async () => editor().dispatch({ selection: { anchor: 0, head: 6 } }));
    await click(star);
    expect(starred).toEqual(['SELECT 2', 'SELECT']);
  });

  it('stars the statement under the cursor at the end of a long draft the editor has not parsed yet', async () => {
    const starred: string[] = [];
    const { host, editor, settle } = await mount(() => null, (sql) => starred.push(sql));
    const star = host.querySelector<HTMLButtonElement>('button[aria-label="Add statement to favourites"]');
    await vi.waitFor(() => expect(star?.disabled).toBe(false));
    const statements = Array.from({ length: 500 }, (_, i) => `SELECT ${i} FROM t WHERE a = ${i};`);
    // One statement well past what the first look beyond the cursor reaches (4,096 characters).
    const wide = `SELECT ${Array.from({ length: 2000 }, (_, i) => `c${i}`).join(', ')} FROM wide`;
    expect(wide.length).toBeGreaterThan(2 * 4096);
    statements[250] = `${wide};`;
    const long = statements.join('\n');
    const cases = [
      { cursor: long.length - 5, expected: 'SELECT 499 FROM t WHERE a = 499' },
      { cursor: long.indexOf('SELECT 400 ') + 3, expected: 'SELECT 400 FROM t WHERE a = 400' },
      { cursor: long.indexOf(wide) + 2, expected: wide },
    ];
    for (const c of cases) {
      // A fresh draft each time. The editor parses a new draft as far as a time budget allows and
      // the rest a slice at a time while idle, each slice again bounded by the clock: here every
      // look at the clock finds another second gone, from the draft's arrival to the star, so it
      // parses one step each time whatever the machine's speed, as a machine too slow for any
      // budget would.
      await act(async () => editor().dispatch({ changes: { from: 0, to: editor().state.doc.length, insert: '' } }));
      let now = Date.now();
      const clock = vi.spyOn(Date, 'now').mockImplementation(() => (now += 1000));
      try {
        await act(async () => editor().dispatch({ changes: { from: 0, insert: long }, selection: { anchor: c.cursor } }));
        await act(async () => {
          expect(syntaxTree(editor().state).length, 'what the editor has parsed').toBeLessThan(c.cursor);
          star!.click();
        });
      } finally {
        clock.mockRestore();
      }
      await settle();
      expect(starred.splice(0)).toEqual([c.expected]);
    }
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
    const { host, button, click, calls, settle, pick } = await mount((cmd, args) => {
      if (cmd === 'postgres_query') return { columns: [{ name: 'id', dataType: 'int4' }], rows, affectedRows: 201, results: [], elapsedMs: 2, truncated: false, transactionState: 'unknown' };
      if (cmd === 'postgres_object_source') return `-- ${args.object.kind} ${args.object.name}`;
      return null;
    });
    expect(host.textContent).toContain('4 objects · introspected');
    await click([...host.querySelectorAll('.pg-tree__group')].find((g) => g.textContent === 'tables'));
    await pick('users', 'View rows');
    expect(calls('postgres_query').at(-1)).toMatchObject({ sql: 'SELECT * FROM "public"."users" LIMIT 201 OFFSET 0', recordHistory: false, cursorOffset: null });
    expect(host.querySelector('[data-testid="rows-range"]')?.textContent).toBe('Rows 1–200');
    expect(button('Next page')?.disabled).toBe(false);
    expect(button('Previous page')?.disabled).toBe(true);
    await click(button('Next page'));
    expect(calls('postgres_query').at(-1).sql).toBe('SELECT * FROM "public"."users" LIMIT 201 OFFSET 200');

    await pick('users', 'View source');
    expect(calls('postgres_object_source').at(-1).object).toMatchObject({ kind: 'table', name: 'users' });
    expect(host.querySelector('[data-testid="definition"]')?.textContent).toBe('-- table users');
    await click(button('Add to console'));
    await settle();
    const saves = calls('rds_draft_save');
    expect(saves.at(-1)).toEqual({ targetKey: 'prod/orders', sql: `${DRAFT}\n\n-- table users` });
  });

  it('lists history statements without the blank lines around them and adds them to the text the same way', async () => {
    const entry = (id: number, sql: string, success = true) => ({
      id, mode: 'write', username: 'app', database: 'orders', sql, executedAt: '2024-05-01T10:00:00+00:00', durationMs: 12, rowCount: success ? 3 : null, success,
    });
    const { host, button, click, calls } = await mount((cmd) =>
      cmd === 'rds_history_list' ? [entry(2, '\n\n  SELECT 2 LIMIT 1000\n'), entry(1, '\r\n\tUPDATE t\n   SET a = 1;  ', false)] : null,
    );
    await click(button('Query history'));
    const shown = [...host.querySelectorAll('.pg-history code')].map((c) => c.textContent);
    expect(shown).toEqual(['SELECT 2 LIMIT 1000', 'UPDATE t\n   SET a = 1;']);
    const meta = [...host.querySelectorAll('.pg-history__meta')].map((m) => m.textContent);
    expect(meta[0]).toMatch(/^OK orders · 12 ms · 3 rows · \S/);
    expect(meta[1]).toMatch(/^Failed orders · 12 ms · \S/);
    expect(meta[1]).not.toContain('rows');
    await click(host.querySelectorAll('.pg-history button')[1]);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(calls('rds_draft_save').at(-1)).toEqual({ targetKey: 'prod/orders', sql: `${DRAFT}\n\nUPDATE t\n   SET a = 1;` });
  });

  it("offers each tree node's actions in its menu, by right click or the menu key, and leaves the row to the name", async () => {
    const copied: string[] = [];
    const clipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t: string) => void copied.push(t) } });
    try {
      const { host, click, calls, openMenu, closeMenu, pick, treeRow } = await mount((cmd, args) =>
        cmd === 'postgres_object_source' ? `-- ${args.object.kind} ${args.object.name}` : null,
      );
      await click([...host.querySelectorAll('.pg-tree__group')].find((g) => g.textContent === 'tables'));
      await click(treeRow('users').querySelector('.pg-tree__twisty'));
      for (const group of ['columns', 'indexes']) await click([...host.querySelectorAll('.pg-tree__group')].find((g) => g.textContent === group));
      // Only the name, its detail and the twisty stand in a row: no buttons, the tree is one Tab stop.
      expect(host.querySelectorAll('.pg-tree__row button').length).toBe(0);
      expect([...host.querySelectorAll('.pg-tree__row[aria-expanded="true"] .pg-tree__twisty')].map((t) => t.textContent)).toEqual(Array(5).fill('▾'));

      const cases: [string, 'click' | 'ContextMenu' | 'Shift+F10', string[], string][] = [
        ['public', 'click', ['View source', 'Copy name'], 'public'],
        ['users', 'ContextMenu', ['View source', 'View rows', 'Copy name'], 'public.users'],
        ['id', 'Shift+F10', ['Copy name'], 'id'],
        ['users_pkey', 'click', ['View source', 'Copy name'], 'public.users_pkey'],
      ];
      for (const [name, how, entries] of cases) {
        expect(await openMenu(name, how), `menu of ${name} by ${how}`).toEqual(entries);
        await closeMenu();
        expect(document.querySelector('[role="menu"]'), `menu of ${name} closed`).toBeNull();
      }
      for (const [name] of cases) await pick(name, 'Copy name');
      expect(copied).toEqual(cases.map((c) => c[3]));

      await pick('users_pkey', 'View source');
      expect(calls('postgres_object_source').at(-1).object).toMatchObject({ kind: 'index', name: 'users_pkey', parent: 'users' });
      expect(host.querySelector('[data-testid="definition"]')?.textContent).toBe('-- index users_pkey');
      // Enter on a focused row does what a click on its name does: a relation is browsed.
      const row = treeRow('users');
      await act(async () => {
        row.focus();
        row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      });
      expect(calls('postgres_query').at(-1)).toMatchObject({ sql: 'SELECT * FROM "public"."users" LIMIT 201 OFFSET 0' });
    } finally {
      if (clipboard) Object.defineProperty(navigator, 'clipboard', clipboard);
      else delete (navigator as { clipboard?: unknown }).clipboard;
    }
  });

  it('holds the database select and the runs while a database switch runs, until the new session or its error', async () => {
    const transport = new RecordingTransport((cmd) => {
      if (cmd === 'rds_draft_get') return 'SELECT 1';
      if (cmd === 'rds_introspection_get') return saved;
      if (cmd === 'rds_history_list') return [];
      if (cmd === 'postgres_catalog') return { columns: ['name'], rows: [['orders'], ['analytics']] };
      return null;
    });
    useTransport(transport);
    const switched: string[] = [];
    const props = { saveDelayMs: 0, onSwitchDatabase: (d: string) => void switched.push(d) };
    const { rerender, host } = await renderWith(<PostgresConsole {...props} session={session} />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await settle();
    await settle();
    const select = () => host.querySelector('select') as HTMLSelectElement;
    const run = () => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Run') as HTMLButtonElement;
    const choose = (d: string) => act(async () => {
      select().value = d;
      select().dispatchEvent(new Event('change', { bubbles: true }));
    });
    const state = () => [select().value, select().disabled, run().disabled];
    expect(state()).toEqual(['orders', false, false]);

    await choose('analytics');
    expect(switched).toEqual(['analytics']);
    expect(state(), 'while switching').toEqual(['analytics', true, true]);
    await rerender(<PostgresConsole {...props} session={session} switchError="Could not switch database: no access" />);
    expect(state(), 'after a failed switch').toEqual(['orders', false, false]);

    await choose('analytics');
    expect(state(), 'switching again').toEqual(['analytics', true, true]);
    await rerender(<PostgresConsole {...props} session={{ ...session, sessionId: 's-2', database: 'analytics' }} />);
    await settle();
    expect(state(), 'on the new session').toEqual(['analytics', false, false]);
    expect(switched).toEqual(['analytics', 'analytics']);
  });

  it("shows none of the last database's objects while the next database's are read", async () => {
    const held = heldAnswers();
    const analytics = { ...saved, objects: [{ ...o('schema', 'reporting'), schema: 'reporting' }, { ...o('table', 'events'), schema: 'reporting' }] };
    useTransport(new RecordingTransport((cmd, args) => {
      if (cmd === 'rds_draft_get') return 'SELECT 1';
      if (cmd === 'rds_introspection_get') return args.database === 'orders' ? saved : held.hold('analytics', analytics);
      if (cmd === 'rds_history_list') return [];
      if (cmd === 'postgres_catalog') return { columns: ['name'], rows: [['orders'], ['analytics']] };
      return null;
    }));
    const { rerender, host } = await renderWith(<PostgresConsole saveDelayMs={0} session={session} />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await settle();
    await settle();
    const names = () => [...host.querySelectorAll('.pg-tree__name')].map((n) => n.textContent);
    expect(names()).toEqual(['public']);

    await rerender(<PostgresConsole saveDelayMs={0} session={{ ...session, sessionId: 's-2', database: 'analytics' }} />);
    await settle();
    expect(names()).toEqual([]);

    await held.release('analytics');
    await settle();
    expect(names()).toEqual(['reporting']);
  });

  it('names every tree object in full on hover', async () => {
    const { host, click } = await mount();
    await click([...host.querySelectorAll('.pg-tree__group')].find((g) => g.textContent === 'tables'));
    const names = [...host.querySelectorAll('.pg-tree__name')].map((n) => [n.textContent, n.getAttribute('title')]);
    expect(names).toEqual([['public', 'public'], ['users', 'users']]);
    expect(host.querySelector('.pg-tree__group')?.hasAttribute('title')).toBe(false);
  });
});
