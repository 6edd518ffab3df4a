import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { sizeBoxes } from '../testing/boxSizes';
import { nextFrames } from '../testing/listSizes';
import { pageRows, UNMEASURED_ROWS, virtualKeyTarget, VirtualList } from './VirtualList';

// The list measures a 300 px view and 30 px rows: ten rows in view.
const VIEW = 300;
let view = VIEW;
const ROW = 30;

function heightOf(el: HTMLElement) {
  if (el.classList.contains('virtual-list')) return view;
  if (el.hasAttribute('data-index')) return ROW;
  return 0;
}

let unsize = () => {};

beforeEach(() => {
  view = VIEW;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const height = heightOf(this);
    return { width: 200, height, x: 0, y: 0, top: 0, left: 0, right: 200, bottom: height, toJSON: () => ({}) } as DOMRect;
  });
  unsize = sizeBoxes({ offsetHeight: heightOf, clientHeight: heightOf, offsetWidth: () => 200 });
});

afterEach(async () => {
  await cleanup();
  unsize();
});

const names = (n: number) => Array.from({ length: n }, (_, i) => `item-${i}`);

async function list(count: number, more: { selected?: string | null; onOpen?: (s: string) => void } = {}) {
  const host = await render(
    <VirtualList
      items={names(count)}
      itemKey={(s) => s}
      label="Things"
      rowHeight={ROW}
      selected={more.selected ?? null}
      onOpen={more.onOpen ?? (() => undefined)}
      itemProps={(s) => ({ 'data-thing': s })}
      renderItem={(s) => (
        <>
          <span>{s}</span>
          <button type="button">act</button>
        </>
      )}
    />,
  );
  const rows = () => [...host.querySelectorAll<HTMLElement>('[role="option"]')];
  const stops = () => rows().filter((r) => r.tabIndex === 0).map((r) => r.dataset.thing);
  const press = async (key: string, on: Element = document.activeElement ?? rows()[0]) => {
    await act(async () => {
      on.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    });
    // The scroll to the row settles over the next frames.
    await nextFrames();
  };
  return { host, rows, stops, press };
}

describe('virtual list', () => {
  it('draws only the rows in view and a few more, however long the list', async () => {
    for (const count of [3, 50_000]) {
      const { rows, host } = await list(count);
      const drawn = rows();
      expect(drawn.length).toBe(Math.min(count, drawn.length));
      expect(drawn.length).toBeLessThanOrEqual(Math.min(count, 30));
      expect(drawn[0].dataset.thing).toBe('item-0');
      expect(drawn[0].getAttribute('aria-setsize')).toBe(String(count));
      expect(host.querySelectorAll('*').length).toBeLessThan(200);
      await cleanup();
    }
  });

  it('is one Tab stop that the arrows, Home, End and the page keys move', async () => {
    const { rows, stops, press } = await list(50_000);
    expect(stops()).toEqual(['item-0']);
    await act(async () => rows()[0].focus());
    const steps: [string, string][] = [
      ['ArrowDown', 'item-1'],
      ['ArrowDown', 'item-2'],
      ['ArrowUp', 'item-1'],
      ['PageDown', `item-${1 + pageRows(VIEW, ROW)}`],
      ['PageUp', 'item-1'],
      ['ArrowUp', 'item-0'],
      ['ArrowUp', 'item-0'],
      ['End', 'item-49999'],
      ['ArrowDown', 'item-49999'],
      ['Home', 'item-0'],
    ];
    for (const [key, expected] of steps) {
      await press(key);
      expect([key, (document.activeElement as HTMLElement).dataset.thing]).toEqual([key, expected]);
      expect(stops()).toEqual([expected]);
      expect(rows().length).toBeLessThanOrEqual(31);
    }
  });

  it('opens the row under the cursor with Enter or Space, not from a control inside it', async () => {
    const opened: string[] = [];
    const { rows, press } = await list(100, { onOpen: (s) => opened.push(s) });
    await act(async () => rows()[0].focus());
    await press('ArrowDown');
    await press('Enter');
    await press(' ');
    await press('Enter', rows()[0].querySelector('button')!);
    expect(opened).toEqual(['item-1', 'item-1']);
    await act(async () => rows()[3].click());
    expect(opened.at(-1)).toBe('item-3');
  });

  it('keeps the open row as the Tab stop and drawn, even far out of view', async () => {
    const { rows, stops } = await list(50_000, { selected: 'item-40000' });
    expect(stops()).toEqual(['item-40000']);
    expect(rows().find((r) => r.dataset.thing === 'item-40000')?.getAttribute('aria-selected')).toBe('true');
    expect(rows().length).toBeLessThanOrEqual(31);
  });
});

describe('virtual list of one-line rows', () => {
  it('places rows at fixed steps and sizes them, without measuring them', async () => {
    const measured = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect');
    const host = await render(
      <VirtualList fixedHeight items={names(50_000)} itemKey={(s) => s} label="Things" rowHeight={ROW} selected="item-20000" onOpen={() => undefined} renderItem={(s) => s} />,
    );
    const rows = [...host.querySelectorAll<HTMLElement>('[role="option"]')];
    expect(rows.length).toBeLessThanOrEqual(31);
    for (const r of rows) {
      const index = Number(r.dataset.index);
      expect([index, r.style.transform, r.style.height]).toEqual([index, `translateY(${index * ROW}px)`, `${ROW}px`]);
    }
    expect(rows.some((r) => r.dataset.index === '20000')).toBe(true);
    expect(measured.mock.contexts.some((el) => (el as HTMLElement).hasAttribute?.('data-index'))).toBe(false);
  });
});

describe('virtual list without a laid-out view', () => {
  it('draws the first rows and the Tab stop, as a workspace not shown yet does', async () => {
    view = 0;
    const host = await render(
      <VirtualList items={names(50_000)} itemKey={(s) => s} label="Things" rowHeight={ROW} selected="item-30000" onOpen={() => undefined} itemProps={(s) => ({ 'data-thing': s })} renderItem={(s) => s} />,
    );
    const drawn = [...host.querySelectorAll<HTMLElement>('[role="option"]')].map((r) => r.dataset.thing);
    expect(drawn.length).toBe(UNMEASURED_ROWS + 1);
    expect(drawn.slice(0, 2)).toEqual(['item-0', 'item-1']);
    expect(drawn.at(-1)).toBe('item-30000');
  });
});

describe('list keys', () => {
  it.each([
    ['PageDown', 0, 100, 9, 9],
    ['PageDown', 95, 100, 9, 99],
    ['PageUp', 5, 100, 9, 0],
    ['PageUp', 50, 100, 9, 41],
    ['End', 3, 100, 9, 99],
    ['Home', 3, 100, 9, 0],
    ['ArrowDown', -1, 100, 9, 0],
    ['PageDown', -1, 100, 9, 9],
    ['ArrowDown', 0, 0, 9, null],
    ['a', 0, 100, 9, null],
  ])('%s from %i of %i (page %i) goes to %s', (key, at, count, page, expected) => {
    expect(virtualKeyTarget(key, at, count, page)).toBe(expected);
  });

  it('moves a page by the rows in view less one, at least one', () => {
    expect([pageRows(300, 30), pageRows(30, 30), pageRows(0, 30)]).toEqual([9, 1, 1]);
  });
});

describe('rows with checks and a footer', () => {
  it('holds only its rows: the footer sits below the list, outside it', async () => {
    const host = await render(
      <VirtualList items={names(3)} itemKey={(s) => s} label="Tables" rowHeight={ROW} onOpen={() => {}} renderItem={(s) => s} footer={<button type="button">Load more tables</button>} />,
    );
    const listbox = host.querySelector('[role="listbox"]')!;
    expect(listbox.querySelector('button')).toBeNull();
    expect(listbox.nextElementSibling?.textContent).toBe('Load more tables');
  });

  it('says which rows are checked; Space checks the row under the cursor and Enter opens it', async () => {
    const checked = new Set(['item-1']);
    const onToggle = vi.fn();
    const onOpen = vi.fn();
    const host = await render(
      <VirtualList items={names(3)} itemKey={(s) => s} label="Groups" rowHeight={ROW} onOpen={onOpen} renderItem={(s) => s} isChecked={(s) => checked.has(s)} onToggle={onToggle} />,
    );
    const rows = Array.from(host.querySelectorAll<HTMLElement>('[role="option"]'));
    expect(rows.map((r) => r.getAttribute('aria-checked'))).toEqual(['false', 'true', 'false']);
    await act(async () => {
      rows[0].focus();
      rows[0].dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true }));
      rows[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    expect(onToggle).toHaveBeenCalledWith('item-0');
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(onOpen).toHaveBeenCalledWith('item-0');
  });
});

describe('virtual list with column heads', () => {
  it('keeps its rows below the heads, outside the list, and pages by the rows the heads leave in view', async () => {
    const host = await render(
      <VirtualList
        items={names(50_000)}
        itemKey={(s) => s}
        label="Things"
        rowHeight={ROW}
        headerHeight={ROW}
        header={<span>Name</span>}
        onOpen={() => undefined}
        itemProps={(s) => ({ 'data-thing': s })}
        renderItem={(s) => s}
      />,
    );
    const box = host.querySelector<HTMLElement>('.virtual-list')!;
    const listbox = host.querySelector<HTMLElement>('[role="listbox"]')!;
    expect([box.getAttribute('role'), listbox.getAttribute('aria-label')]).toEqual([null, 'Things']);
    expect(box.querySelector('.virtual-list__head')?.textContent).toBe('Name');
    expect(listbox.contains(box.querySelector('.virtual-list__head'))).toBe(false);
    const rows = [...listbox.querySelectorAll<HTMLElement>('[role="option"]')];
    expect(rows.length).toBeLessThanOrEqual(31);
    expect(rows.slice(0, 2).map((r) => r.style.transform)).toEqual([`translateY(${ROW}px)`, `translateY(${2 * ROW}px)`]);
    await act(async () => rows[0].focus());
    await act(async () => {
      rows[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true, cancelable: true }));
    });
    expect((document.activeElement as HTMLElement).dataset.thing).toBe(`item-${pageRows(VIEW - ROW, ROW)}`);
  });
});

describe('a list loaded page by page, its rows wrapped', () => {
  it('asks for the next page only once the rows drawn come near the end of those loaded', async () => {
    const onNearEnd = vi.fn();
    const host = await render(
      <VirtualList items={names(1_000)} itemKey={(s) => s} label="Files" rowHeight={ROW} fixedHeight onOpen={() => undefined} onNearEnd={onNearEnd} itemProps={(s) => ({ 'data-thing': s })} renderItem={(s) => s} />,
    );
    await nextFrames();
    expect(onNearEnd).not.toHaveBeenCalled();
    const first = host.querySelector<HTMLElement>('[role="option"]')!;
    await act(async () => first.focus());
    await act(async () => {
      first.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true, cancelable: true }));
    });
    await nextFrames();
    expect((document.activeElement as HTMLElement).dataset.thing).toBe('item-999');
    expect(onNearEnd).toHaveBeenCalled();
  });

  it('a short list is near its end at once', async () => {
    const onNearEnd = vi.fn();
    await render(<VirtualList items={names(5)} itemKey={(s) => s} label="Files" rowHeight={ROW} onOpen={() => undefined} onNearEnd={onNearEnd} renderItem={(s) => s} />);
    await nextFrames();
    expect(onNearEnd).toHaveBeenCalled();
  });

  it('hands each drawn row, the row itself, to its wrapper', async () => {
    const host = await render(
      <VirtualList
        items={names(3)}
        itemKey={(s) => s}
        label="Files"
        rowHeight={ROW}
        onOpen={() => undefined}
        renderItem={(s) => s}
        wrapRow={(s, row) => (
          <section data-wrapper={s}>{row}</section>
        )}
      />,
    );
    const wrappers = [...host.querySelectorAll<HTMLElement>('[data-wrapper]')];
    expect(wrappers.map((w) => [w.dataset.wrapper, w.firstElementChild?.getAttribute('role'), w.firstElementChild?.textContent])).toEqual([
      ['item-0', 'option', 'item-0'],
      ['item-1', 'option', 'item-1'],
      ['item-2', 'option', 'item-2'],
    ]);
  });
});
