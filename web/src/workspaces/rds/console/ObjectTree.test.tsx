import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pressKey, sizeLists } from '../../../testing/listSizes';
import { cleanup, render } from '../../../testing/render';
import type { DbObject } from './model';
import { ObjectTree } from './ObjectTree';

// The object tree of a database with 200,000 objects: it draws only the rows in view, is one Tab
// stop, and the arrows walk it as a tree.

const TABLES = 40_000;
const o = (kind: string, name: string, parent: string | null = null, detail: string | null = null): DbObject => ({ schema: 'public', kind, name, parent, detail });
const table = (t: number) => `t${String(t).padStart(5, '0')}`;
const objects: DbObject[] = [o('schema', 'public')];
for (let t = 0; t < TABLES; t++) objects.push(o('table', table(t)), o('column', 'id', table(t), 'integer'), o('column', 'body', table(t), 'text'), o('column', 'at', table(t), 'timestamptz'), o('index', `${table(t)}_pkey`, table(t), 'CREATE …'));

let unsize = () => {};
beforeEach(() => void (unsize = sizeLists(300, 24)));
afterEach(async () => {
  await cleanup();
  unsize();
});

async function mount() {
  const browsed: string[] = [];
  const sourced: string[] = [];
  const host = await render(
    <ObjectTree
      introspection={{ objects, truncated: false, introspectedAt: '2024-05-01T10:00:00+00:00' }}
      introspecting={false}
      error={null}
      database="orders"
      filter=""
      setFilter={() => {}}
      browsing={null}
      onRefresh={() => {}}
      onBrowse={(x) => browsed.push(x.name)}
      onSource={(x) => sourced.push(x.name)}
    />,
  );
  const tree = host.querySelector<HTMLElement>('[role="tree"][aria-label="Database objects"]')!;
  const rows = () => [...tree.querySelectorAll<HTMLElement>('[role="treeitem"]')];
  const label = (e: Element | null) => e?.querySelector('.pg-tree__name, .pg-tree__group')?.textContent;
  const focused = () => document.activeElement as HTMLElement;
  const state = (e: HTMLElement) => [label(e), e.getAttribute('aria-level'), e.getAttribute('aria-expanded')];
  return { host, tree, rows, label, focused, state, browsed, sourced };
}

describe('the object tree of 200,000 objects', () => {
  it('draws only the rows in view with the tables open, every row saying its level, and is one Tab stop', async () => {
    expect(objects.length).toBeGreaterThan(200_000);
    const { host, tree, rows, label, state } = await mount();
    // The schema is open; opening its tables drew 40,000 rows, each a Tab stop of its own.
    await act(async () => rows()[1].click());
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(host.querySelectorAll('*').length).toBeLessThan(1_000);
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(TABLES + 2));
    expect(rows().slice(0, 3).map(state)).toEqual([
      ['public', '1', 'true'],
      ['tables', '2', 'true'],
      [table(0), '3', 'false'],
    ]);
    const stops = [...host.querySelectorAll<HTMLElement>('[tabindex="0"], button, input')].filter((e) => tree.contains(e));
    expect(stops.map(label)).toEqual(['public']);
  });

  it('opens, enters, leaves and closes nodes with the arrows, and Enter does what a click does', async () => {
    const { rows, focused, state, browsed, sourced } = await mount();
    await act(async () => rows()[0].focus());
    // [key, the focused row after it as label, level, expanded]
    const steps: [string, (string | null)[]][] = [
      ['ArrowDown', ['tables', '2', 'false']],
      ['ArrowRight', ['tables', '2', 'true']],
      ['ArrowRight', [table(0), '3', 'false']],
      ['End', [table(TABLES - 1), '3', 'false']],
      ['ArrowRight', [table(TABLES - 1), '3', 'true']],
      ['ArrowRight', ['columns', '4', 'false']],
      ['ArrowRight', ['columns', '4', 'true']],
      ['ArrowRight', ['id', '5', null]],
      ['ArrowDown', ['body', '5', null]],
      ['ArrowLeft', ['columns', '4', 'true']],
      ['ArrowLeft', ['columns', '4', 'false']],
      ['ArrowLeft', [table(TABLES - 1), '3', 'true']],
      ['ArrowLeft', [table(TABLES - 1), '3', 'false']],
      ['ArrowLeft', ['tables', '2', 'true']],
      ['Home', ['public', '1', 'true']],
      ['ArrowLeft', ['public', '1', 'false']],
      ['ArrowLeft', ['public', '1', 'false']],
    ];
    for (const [key, want] of steps) {
      await pressKey(key);
      expect(state(focused()), `after ${key}`).toEqual(want);
      expect(rows().length).toBeLessThanOrEqual(41);
    }
    // Enter: a node with children opens, a table is browsed, an index shows its definition.
    await pressKey('Enter');
    expect(state(focused())).toEqual(['public', '1', 'true']);
    await pressKey('ArrowDown');
    expect(state(focused())).toEqual(['tables', '2', 'true']);
    await pressKey('ArrowRight');
    await pressKey('ArrowDown');
    await pressKey('Enter');
    expect(browsed).toEqual([table(1)]);
    await pressKey('ArrowRight');
    await pressKey('ArrowRight');
    await pressKey('ArrowDown');
    await pressKey('Enter');
    await pressKey('ArrowDown');
    expect(state(focused())).toEqual([`${table(1)}_pkey`, '5', null]);
    await pressKey('Enter');
    expect(sourced).toEqual([`${table(1)}_pkey`]);
  });
});
