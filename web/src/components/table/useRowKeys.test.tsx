import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { rowKeyAction, useRowKeys } from './useRowKeys';

describe('the keys of a result table', () => {
  it('moves by arrows, Home, End and pages, opens by Enter and Space, and leaves other keys', () => {
    // [key, modifiers, from, expected] over 10 rows and pages of 4.
    const cases: [string, Partial<{ alt: boolean; ctrl: boolean; meta: boolean }>, number, ReturnType<typeof rowKeyAction>][] = [
      ['ArrowDown', {}, 0, { move: 1 }],
      ['ArrowDown', {}, 9, { move: 9 }],
      ['ArrowUp', {}, 3, { move: 2 }],
      ['ArrowUp', {}, 0, { move: 0 }],
      ['Home', {}, 6, { move: 0 }],
      ['End', {}, 2, { move: 9 }],
      ['PageDown', {}, 2, { move: 6 }],
      ['PageDown', {}, 8, { move: 9 }],
      ['PageUp', {}, 5, { move: 1 }],
      ['PageUp', {}, 2, { move: 0 }],
      ['Enter', {}, 4, { open: 4 }],
      [' ', {}, 7, { open: 7 }],
      // A cursor past the rows (the table shrank) acts on the last row.
      ['Enter', {}, 12, { open: 9 }],
      ['ArrowLeft', {}, 3, null],
      ['Tab', {}, 3, null],
      ['a', {}, 3, null],
      ['ArrowDown', { alt: true }, 3, null],
      ['Enter', { ctrl: true }, 3, null],
      ['End', { meta: true }, 3, null],
    ];
    for (const [key, mods, from, expected] of cases) expect([key, mods, from, rowKeyAction({ key, ...mods }, from, 10, 4)]).toEqual([key, mods, from, expected]);
    expect(rowKeyAction({ key: 'ArrowDown' }, 0, 0, 4)).toBeNull();
    expect(rowKeyAction({ key: ' ' }, 2, 10, 4, false)).toBeNull();
    expect(rowKeyAction({ key: 'Enter' }, 2, 10, 4, false)).toEqual({ open: 2 });
  });
});

function Table({ count, opened, initial = -1 }: { count: number; opened: number[]; initial?: number }) {
  const [open, setOpen] = useState(initial);
  const keys = useRowKeys({ count, label: 'Things', selected: open, onOpen: (i) => { opened.push(i); setOpen(i); } });
  return (
    <table {...keys.tableProps}>
      <thead><tr><th>Name</th><th>Act</th></tr></thead>
      <tbody>
        {Array.from({ length: count }, (_, i) => (
          <tr key={i} aria-selected={i === open} {...keys.rowProps(i)}>
            <td>{`row-${i}`}</td>
            <td><button type="button">act</button></td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

describe('a table with row keys', () => {
  afterEach(cleanup);

  const rows = (host: HTMLElement) => [...host.querySelectorAll<HTMLElement>('tbody tr')];
  const stops = (host: HTMLElement) => rows(host).filter((r) => r.tabIndex === 0).map((r) => r.dataset.row);
  const press = async (key: string, on: Element | null = document.activeElement) => {
    await act(async () => {
      on?.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    });
  };

  it('is a named grid and one Tab stop that follows the cursor and opens rows', async () => {
    const opened: number[] = [];
    const host = await render(<Table count={5} opened={opened} />);
    const table = host.querySelector('table')!;
    expect([table.getAttribute('role'), table.getAttribute('aria-label')]).toEqual(['grid', 'Things']);
    expect(stops(host)).toEqual(['0']);
    await act(async () => rows(host)[0].focus());
    await press('ArrowDown');
    await press('ArrowDown');
    expect((document.activeElement as HTMLElement).dataset.row).toBe('2');
    expect(stops(host)).toEqual(['2']);
    await press('Enter');
    await press('End');
    await press(' ');
    expect(opened).toEqual([2, 4]);
    expect(rows(host)[4].getAttribute('aria-selected')).toBe('true');
    await press('Home');
    expect([(document.activeElement as HTMLElement).dataset.row, stops(host)]).toEqual(['0', ['0']]);
    // A control inside a row keeps its keys; a click opens the row it is on.
    await press('Enter', rows(host)[1].querySelector('button'));
    await press('ArrowDown', rows(host)[1].querySelector('button'));
    expect(opened).toEqual([2, 4]);
    expect((document.activeElement as HTMLElement).dataset.row).toBe('0');
    await act(async () => rows(host)[3].click());
    expect(opened).toEqual([2, 4, 3]);
  });

  it('starts at the open row, and at the first when none is open', async () => {
    const host = await render(<Table count={6} opened={[]} initial={4} />);
    expect(stops(host)).toEqual(['4']);
    await cleanup();
    const empty = await render(<Table count={0} opened={[]} />);
    expect(stops(empty)).toEqual([]);
  });
});
